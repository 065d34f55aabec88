// Loopback transport: commands and native operations are POSTs carrying the token, events
// arrive on one event stream. The token comes from the address's fragment, never a file.
const TOKEN_KEY = 'velora.serve.token';
const fromHash = /^#token=([0-9a-f]+)$/.exec(location.hash);
if (fromHash) {
  sessionStorage.setItem(TOKEN_KEY, fromHash[1]);
  history.replaceState(history.state, '', location.pathname + location.search);
}
const token = fromHash ? fromHash[1] : (sessionStorage.getItem(TOKEN_KEY) ?? '');

async function post(path, body) {
  const res = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Velora-Token': token },
    body: JSON.stringify(body ?? {}),
  });
  if (res.status !== 200) throw `velora-serve refused the request (${res.status}).`;
  const r = await res.json();
  if (r.ok === true) return r.value ?? null;
  throw typeof r.error === 'string' ? r.error : 'velora-serve did not answer.';
}

let stream = null;
let opened = null;
function eventStream() {
  if (!stream) {
    stream = new EventSource('/events?token=' + encodeURIComponent(token));
    opened = new Promise((resolve) =>
      stream.addEventListener('open', () => resolve(), { once: true }),
    );
  }
  return opened;
}

const transport = {
  kind: 'serve',
  invoke: (cmd, args) => post('/ipc/' + encodeURIComponent(cmd), args),
  native: (op, args) => post('/__velora/native/' + encodeURIComponent(op), args),
  subscribe: async (name, deliverEvent) => {
    const ready = eventStream();
    stream.addEventListener(name, (e) => deliverEvent(JSON.parse(e.data)));
    await ready;
  },
};
