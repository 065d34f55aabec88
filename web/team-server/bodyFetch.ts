// A request's status and body text, taken in on the page or by a worker. A board read is 1 MB
// and more: the page's thread would spend dozens of tasks taking each such body in, so those
// bodies are fetched by one worker that hands back the text (a string crosses as one copy).

export interface BodyReply {
  status: number;
  ok: boolean;
  text: string;
}

export interface BodyRequest {
  method: string;
  headers: Record<string, string>;
  body?: BodyInit;
  signal: AbortSignal;
}

/** What the page asks the worker: a read, or to abort one under way. The token travels in
 *  `headers` with each read; the worker keeps none of it. */
export type BodyAsk =
  | { id: number; url: string; method: string; headers: Record<string, string> }
  | { id: number; abort: true };

/** What the worker answers: the status and text, or the failed fetch's error; `ready` once,
 *  when it is up. */
export type BodyAnswer =
  | { id: number; status: number; text: string }
  | { id: number; error: string; name: string }
  | { ready: true };

type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

/** The page's or the worker's own fetch. */
export const plain_fetch: Fetcher = (url, init) => fetch(url, init);

/** Fetches and reads the body; an unreadable body reads as ''. */
export async function read_body(
  fetcher: Fetcher,
  url: string,
  init: BodyRequest,
): Promise<BodyReply> {
  const res = await fetcher(url, init);
  let text: string;
  try {
    text = await res.text();
  } catch {
    text = '';
  }
  return { status: res.status, ok: res.ok, text };
}

/** The worker's side: answers each read, and aborts one when asked. */
export function body_server(
  post: (answer: BodyAnswer) => void,
  fetcher: Fetcher = plain_fetch,
): (ask: BodyAsk) => Promise<void> {
  const running = new Map<number, AbortController>();
  return async (ask) => {
    if ('abort' in ask) {
      running.get(ask.id)?.abort();
      return;
    }
    const abort = new AbortController();
    running.set(ask.id, abort);
    try {
      const { method, headers } = ask;
      const { status, text } = await read_body(fetcher, ask.url, {
        method,
        headers,
        signal: abort.signal,
      });
      post({ id: ask.id, status, text });
    } catch (e) {
      const error = e instanceof Error ? e : new Error(String(e));
      post({ id: ask.id, error: error.message, name: error.name });
    } finally {
      running.delete(ask.id);
    }
  };
}

/** The page's view of the worker. */
export interface BodyWorker {
  postMessage(ask: BodyAsk): void;
  onmessage: ((e: MessageEvent<BodyAnswer>) => void) | null;
  onerror: ((e: Event) => void) | null;
}

type Answered = Exclude<BodyAnswer, { ready: true }>;

interface Waiting {
  answer(a: Answered): void;
  retry(): void;
}

export interface BodyClient {
  read(url: string, init: BodyRequest): Promise<BodyReply>;
  /** Starts the worker ahead of the first read. */
  start(): void;
}

/** The page's side: reads through the worker `start` makes. Until the worker says it is up,
 *  reads are the page's own, so that the first board does not wait for a worker to start; a
 *  worker that cannot start or fails leaves its reads, and every later one, to the page. */
export function body_client(start: () => BodyWorker, on_page: Fetcher = plain_fetch): BodyClient {
  let worker: BodyWorker | null = null;
  let up = false;
  let broken = false;
  let next = 0;
  const waiting = new Map<number, Waiting>();

  const fail = () => {
    broken = true;
    worker = null;
    const left = [...waiting.values()];
    waiting.clear();
    for (const w of left) w.retry();
  };

  const running = (): BodyWorker | null => {
    if (worker || broken) return worker;
    try {
      worker = start();
    } catch {
      broken = true;
      return null;
    }
    worker.onmessage = (e) => {
      const a = e.data;
      if ('ready' in a) {
        up = true;
        return;
      }
      const w = waiting.get(a.id);
      waiting.delete(a.id);
      w?.answer(a);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      fail();
    };
    return worker;
  };

  const read = (url: string, init: BodyRequest): Promise<BodyReply> => {
    const w = init.body === undefined && !init.signal.aborted ? running() : null;
    if (!w || !up) return read_body(on_page, url, init);
    const id = ++next;
    return new Promise<BodyReply>((resolve, reject) => {
      // The worker's fetch is aborted with the page's: a time-out ends as it would on the page.
      const abort = () => w.postMessage({ id, abort: true });
      init.signal.addEventListener('abort', abort, { once: true });
      const done = () => init.signal.removeEventListener('abort', abort);
      waiting.set(id, {
        answer: (a) => {
          done();
          if ('error' in a) {
            const error = new Error(a.error);
            error.name = a.name;
            reject(error);
          } else {
            resolve({ status: a.status, ok: a.status >= 200 && a.status < 300, text: a.text });
          }
        },
        retry: () => {
          done();
          read_body(on_page, url, init).then(resolve, reject);
        },
      });
      w.postMessage({ id, url, method: init.method, headers: init.headers });
    });
  };
  return { read, start: () => void running() };
}

/** Reads spread over several clients in turn: one worker takes 50 bodies of 1 MB in one after
 *  another, well after the last has arrived. */
export function body_pool(clients: BodyClient[]): BodyClient {
  let turn = 0;
  let started = false;
  return {
    read: (url, init) => clients[turn++ % clients.length].read(url, init),
    // Asked at every signed-in request; the workers are started at the first.
    start: () => {
      if (started) return;
      started = true;
      clients.forEach((c) => c.start());
    },
  };
}
