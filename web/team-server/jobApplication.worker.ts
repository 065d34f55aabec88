// Builds an application's body off the page's thread: reading and encoding a 10 MB C.V. there
// would hold the page for seconds.
import { application_blob, type ApplicationAnswers } from './jobApplication';

declare const FileReaderSync: { new (): { readAsDataURL(blob: Blob): string } };

addEventListener('message', (e: MessageEvent<{ answers: ApplicationAnswers; file: File }>) => {
  const { answers, file } = e.data;
  let body: Blob | undefined;
  try {
    body = application_blob(answers, file.name, new FileReaderSync().readAsDataURL(file));
  } catch {
    body = undefined;
  }
  postMessage({ body });
});
