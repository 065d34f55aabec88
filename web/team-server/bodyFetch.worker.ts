// Takes large reply bodies in off the page's thread; see bodyFetch.ts.
import { body_server, type BodyAnswer, type BodyAsk } from './bodyFetch';

const serve = body_server((answer: BodyAnswer) => postMessage(answer));

addEventListener('message', (e: MessageEvent<BodyAsk>) => void serve(e.data));

postMessage({ ready: true } satisfies BodyAnswer);
