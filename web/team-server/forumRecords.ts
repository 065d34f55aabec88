// The forum's records as the page reads them, whatever the server sent: times made
// milliseconds, flags made booleans, missing lists made empty.

export interface ThreadSummary {
  id: string;
  title: string;
  preview: string;
  category: string;
  author_id: string;
  pinned: boolean;
  locked: boolean;
  score: number;
  replies: number;
  created_at: number;
  updated_at: number;
  mine?: number;
}

export interface ForumPost {
  id: string;
  author_id: string;
  body: string;
  created_at: number;
  edited_at: number | null;
  score: number;
  my_vote: number;
}

export interface PollOption {
  id: string;
  label: string;
  votes: number;
  mine: boolean;
}

export interface Poll {
  multi: boolean;
  voters: number;
  my_choices: boolean;
  options: PollOption[];
}

export interface Thread extends ThreadSummary {
  body: string;
  edited_at: number | null;
  my_vote: number;
  poll: Poll | null;
  posts: ForumPost[];
}

/** Some servers answer seconds: a time below 1,000,000,000,000 is taken as seconds. */
export function server_time_ms(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(n)) return 0;
  return n < 1_000_000_000_000 ? n * 1000 : n;
}

const text = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
const num = (v: unknown): number => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};
const flag = (v: unknown): boolean => v === true || v === 1 || v === '1';
const record = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
const opt_time = (v: unknown): number | null =>
  v === null || v === undefined || v === '' ? null : server_time_ms(v);

export function normalise_summary(raw: unknown): ThreadSummary {
  const r = record(raw);
  const out: ThreadSummary = {
    id: text(r.id),
    title: text(r.title),
    preview: text(r.preview),
    category: text(r.category),
    author_id: text(r.author_id),
    pinned: flag(r.pinned),
    locked: flag(r.locked),
    score: num(r.score),
    replies: num(r.replies),
    created_at: server_time_ms(r.created_at),
    updated_at: server_time_ms(r.updated_at),
  };
  if (r.mine !== undefined) out.mine = num(r.mine);
  return out;
}

export function normalise_post(raw: unknown): ForumPost {
  const r = record(raw);
  return {
    id: text(r.id),
    author_id: text(r.author_id),
    body: text(r.body),
    created_at: server_time_ms(r.created_at),
    edited_at: opt_time(r.edited_at),
    score: num(r.score),
    my_vote: num(r.my_vote),
  };
}

export function normalise_poll(raw: unknown): Poll | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = record(raw);
  const options = Array.isArray(r.options) ? r.options : [];
  return {
    multi: flag(r.multi),
    voters: num(r.voters),
    my_choices: flag(r.my_choices),
    options: options.map((o) => {
      const x = record(o);
      return { id: text(x.id), label: text(x.label), votes: num(x.votes), mine: flag(x.mine) };
    }),
  };
}

export function normalise_thread(raw: unknown): Thread {
  const r = record(raw);
  return {
    ...normalise_summary(r),
    body: text(r.body),
    edited_at: opt_time(r.edited_at),
    my_vote: num(r.my_vote),
    poll: normalise_poll(r.poll),
    posts: (Array.isArray(r.posts) ? r.posts : []).map(normalise_post),
  };
}

/** A body's text for a list: tags and &nbsp; to blanks, blank runs collapsed, trimmed, 240 at most. */
export function body_preview(body: string): string {
  return body
    .replace(/<[^>]*>/g, ' ')
    .replace(/&nbsp;/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, 240);
}
