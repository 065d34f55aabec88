// Builds an application's body off the page's thread: reading and encoding a 10 MB C.V. there
// would hold the page for seconds.
import { application_blob, base64_bytes, type ApplicationAnswers } from './jobApplication';

declare const FileReaderSync: { new (): { readAsArrayBuffer(blob: Blob): ArrayBuffer } };

addEventListener('message', (e: MessageEvent<{ answers: ApplicationAnswers; file: File }>) => {
  const { answers, file } = e.data;
  let body: Blob | undefined;
  try {
    const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(file));
    body = application_blob(answers, file.name, base64_bytes(bytes));
  } catch {
    body = undefined;
  }
  postMessage({ body });
});
