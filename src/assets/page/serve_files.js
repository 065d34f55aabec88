// Files through the browser: velora-serve has no native dialogs, so with no scripted answer an
// open dialog answers {picker: 'browser'} and a save {download, path}. The page then picks with
// the browser's own file input and uploads the bytes in pieces (the host keeps them and
// answers the stored path, which counts as picked); a save writes to the path the host made,
// and once written the file goes to the browser as a download.
const UPLOAD_PIECE = 8 * 1024 * 1024;
const pendingDownloads = new Map(); // path -> download id

function browserPick(args) {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = !!args.multiple;
    const accept = (args.filters ?? [])
      .flatMap((f) => f.extensions)
      .filter((e) => e && e !== '*')
      .map((e) => '.' + e);
    if (accept.length > 0) input.accept = accept.join(',');
    input.style.display = 'none';
    const done = (files) => {
      input.remove();
      resolve(files);
    };
    input.addEventListener('change', () => done([...(input.files ?? [])]), { once: true });
    input.addEventListener('cancel', () => done([]), { once: true });
    document.body.appendChild(input);
    input.click();
  });
}

async function postBytes(path, blob) {
  const res = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream', 'X-Velora-Token': token },
    body: blob,
  });
  if (res.status !== 200) throw `velora-serve refused the request (${res.status}).`;
  const r = await res.json();
  if (r.ok !== true) throw typeof r.error === 'string' ? r.error : 'velora-serve did not answer.';
}

async function uploadPicked(file) {
  const id = await post('/__velora/upload', { name: file.name, size: file.size });
  const base = '/__velora/upload/' + encodeURIComponent(id);
  for (let at = 0; at < file.size; at += UPLOAD_PIECE) {
    await postBytes(base, file.slice(at, at + UPLOAD_PIECE));
  }
  return post(base + '/done');
}

async function browserDialog(op, args, answer) {
  if (answer === null || typeof answer !== 'object' || Array.isArray(answer)) return answer;
  if (op === 'open' && answer.picker === 'browser') {
    const files = await browserPick(args);
    if (files.length === 0) return null;
    const paths = [];
    for (const f of files) paths.push(await uploadPicked(f));
    return args.multiple ? paths : paths[0];
  }
  if (op === 'save' && typeof answer.download === 'string' && typeof answer.path === 'string') {
    pendingDownloads.set(answer.path, answer.download);
    return answer.path;
  }
  return answer;
}

// A finished save: a path this page reserved goes to the browser as a download, and the name
// it downloads under is the answer; any other path stays where it was written.
function deliverSaved(path) {
  const id = pendingDownloads.get(path);
  if (id === undefined) return path;
  pendingDownloads.delete(path);
  const name = path.slice(path.lastIndexOf('/') + 1);
  const a = document.createElement('a');
  a.href = '/__velora/download/' + encodeURIComponent(id);
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  return name;
}
