// An application's request body: the answers and the C.V. as base64, built as a Blob so that
// the 14 MB of a large C.V. is neither a page string nor re-encoded when it is sent. A worker
// builds it where one can run; the page does otherwise.

export interface ApplicationAnswers {
  about: string;
  experience: string;
}

/** The JSON body {about, experience, cv: {name, data}} around the C.V.'s base64. */
export function application_blob(
  answers: ApplicationAnswers,
  name: string,
  base64: string | Uint8Array<ArrayBuffer>,
): Blob {
  const head =
    '{"about":' +
    JSON.stringify(answers.about) +
    ',"experience":' +
    JSON.stringify(answers.experience) +
    ',"cv":{"name":' +
    JSON.stringify(name) +
    ',"data":"';
  // Base64 needs no escaping inside a JSON string.
  return new Blob([head, base64, '"}}'], { type: 'application/json' });
}

const ALPHABET = Uint8Array.from(
  'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/',
  (c) => c.charCodeAt(0),
);
const PAD = 61; // '='

/** Standard base64 of the bytes, as the bytes of its text: no 14 MB string is ever made. */
export function base64_bytes(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  const whole = bytes.length - (bytes.length % 3);
  let o = 0;
  for (let i = 0; i < whole; i += 3) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = ALPHABET[n >>> 18];
    out[o++] = ALPHABET[(n >>> 12) & 63];
    out[o++] = ALPHABET[(n >>> 6) & 63];
    out[o++] = ALPHABET[n & 63];
  }
  const left = bytes.length - whole;
  if (left > 0) {
    const n = (bytes[whole] << 16) | (left === 2 ? bytes[whole + 1] << 8 : 0);
    out[o] = ALPHABET[n >>> 18];
    out[o + 1] = ALPHABET[(n >>> 12) & 63];
    out[o + 2] = left === 2 ? ALPHABET[(n >>> 6) & 63] : PAD;
    out[o + 3] = PAD;
  }
  return out;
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
  const url = await read_as_data_url(file);
  return application_blob(answers, file.name, url.slice(url.indexOf(',') + 1));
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
