// An application's request body: the answers and the C.V. as base64, built as a Blob so that
// the 14 MB of a large C.V. is neither a page string nor re-encoded when it is sent. A worker
// builds it where one can run; the page does otherwise.

export interface ApplicationAnswers {
  about: string;
  experience: string;
}

/** The JSON body {about, experience, cv: {name, data}} around a data URL's base64. */
export function application_blob(answers: ApplicationAnswers, name: string, dataUrl: string): Blob {
  const at = dataUrl.indexOf(',');
  const head =
    '{"about":' +
    JSON.stringify(answers.about) +
    ',"experience":' +
    JSON.stringify(answers.experience) +
    ',"cv":{"name":' +
    JSON.stringify(name) +
    ',"data":"';
  // Base64 needs no escaping inside a JSON string.
  return new Blob([head, at < 0 ? '' : dataUrl.slice(at + 1), '"}}'], {
    type: 'application/json',
  });
}

function read_as_data_url(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('unreadable'));
    reader.readAsDataURL(file);
  });
}

async function built_on_page(answers: ApplicationAnswers, file: File): Promise<Blob> {
  return application_blob(answers, file.name, await read_as_data_url(file));
}

function built_in_worker(answers: ApplicationAnswers, file: File): Promise<Blob> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./jobApplication.worker.ts', import.meta.url), {
      type: 'module',
    });
    const done = () => worker.terminate();
    worker.onmessage = (e: MessageEvent<{ body?: Blob }>) => {
      done();
      if (e.data.body instanceof Blob) resolve(e.data.body);
      else reject(new Error('unreadable'));
    };
    worker.onerror = (e) => {
      done();
      e.preventDefault();
      reject(new Error('no worker'));
    };
    worker.postMessage({ answers, file });
  });
}

/** The body for `send_application`; fails when the file cannot be read. */
export async function application_body(answers: ApplicationAnswers, file: File): Promise<Blob> {
  if (typeof Worker === 'undefined') return built_on_page(answers, file);
  try {
    return await built_in_worker(answers, file);
  } catch {
    // A worker that cannot start (or read) leaves the page to try.
    return built_on_page(answers, file);
  }
}
