// Messages as the client draws them, whatever the server or the stream sent; and the reaction
// merge both the page and the dock apply.
import type { ChatMention, ChatMessage, ChatReaction } from './chatTypes';

const isObject = (v: unknown): v is Record<string, unknown> =>
  !!v && typeof v === 'object' && !Array.isArray(v);

function mentionOf(v: unknown): ChatMention | null {
  if (typeof v === 'string') return { id: v, name: '' };
  if (isObject(v) && v.id !== undefined && v.id !== null) {
    return { id: String(v.id), name: typeof v.name === 'string' ? v.name : '' };
  }
  return null;
}

function reactionOf(v: unknown): ChatReaction | null {
  if (!isObject(v) || typeof v.emoji !== 'string') return null;
  const count = typeof v.count === 'number' && Number.isFinite(v.count) ? v.count : 0;
  return { emoji: v.emoji, count, mine: v.mine === true };
}

export function normalise_message(raw: unknown, now: number = Date.now()): ChatMessage {
  const r = isObject(raw) ? raw : {};
  const list = (v: unknown) => (Array.isArray(v) ? v : []);
  const author =
    typeof r.author_name === 'string' && r.author_name
      ? r.author_name
      : typeof r.author === 'string' && r.author
        ? r.author
        : 'Someone';
  return {
    ...r,
    id: String(r.id ?? ''),
    channel_id: String(r.channel_id ?? ''),
    mentions: list(r.mentions)
      .map(mentionOf)
      .filter((m): m is ChatMention => m !== null),
    attachments: list(r.attachments),
    reactions: list(r.reactions)
      .map(reactionOf)
      .filter((x): x is ChatReaction => x !== null),
    body: typeof r.body === 'string' ? r.body : '',
    author,
    avatar: typeof r.avatar === 'string' && r.avatar !== '' ? r.avatar : null,
    kind: r.kind === 'system' ? 'system' : 'text',
    created_at:
      typeof r.created_at === 'number' && Number.isFinite(r.created_at) ? r.created_at : now,
    seq: typeof r.seq === 'number' && Number.isFinite(r.seq) ? r.seq : 0,
  };
}

/** One person's reaction added (`off` false) or taken back; `own` when it is the user's. */
export function merge_reaction(
  list: ChatReaction[],
  emoji: string,
  off: boolean,
  own: boolean,
): ChatReaction[] {
  const at = list.findIndex((r) => r.emoji === emoji);
  if (at < 0) return off ? list : [...list, { emoji, count: 1, mine: own }];
  const old = list[at];
  const count = Math.max(0, off ? old.count - 1 : old.count + 1);
  if (count === 0) return list.filter((_, i) => i !== at);
  const next = { emoji, count, mine: own ? !off : old.mine };
  return list.map((r, i) => (i === at ? next : r));
}

/** The incoming messages not shown yet, each once. The shown list is in `seq` order and a
 *  message keeps its `seq`, so only the shown messages from the lowest incoming `seq` on are
 *  looked at: a poll of a long conversation reads its end, not all of it. */
export function unseen_messages(shown: ChatMessage[], incoming: ChatMessage[]): ChatMessage[] {
  let from = Infinity;
  for (const m of incoming) if (m.seq < from) from = m.seq;
  const ids = new Set<string>();
  for (let i = shown.length - 1; i >= 0 && shown[i].seq >= from; i--) ids.add(shown[i].id);
  return incoming.filter((m) => !ids.has(m.id) && (ids.add(m.id), true));
}

/** Adds the messages whose id is not shown yet, in `seq` order. */
export function add_messages(shown: ChatMessage[], incoming: ChatMessage[]): ChatMessage[] {
  // One message after the last shown, as the stream brings them: no search of the list.
  const last = shown[shown.length - 1];
  if (incoming.length === 1 && last && incoming[0].seq > last.seq && incoming[0].id !== last.id) {
    return [...shown, incoming[0]];
  }
  const fresh = unseen_messages(shown, incoming);
  if (fresh.length === 0) return shown;
  return [...shown, ...fresh].sort((a, b) => a.seq - b.seq);
}

/** A page of the latest messages, read again, laid over the shown ones: its versions replace
 *  theirs, and what it does not hold stays (older messages, and arrivals since it was read). */
export function merge_page(shown: ChatMessage[], page: ChatMessage[]): ChatMessage[] {
  if (shown.length === 0) return page;
  const ids = new Set(page.map((m) => m.id));
  return [...shown.filter((m) => !ids.has(m.id)), ...page].sort((a, b) => a.seq - b.seq);
}

/** The reaction of an event applied to the shown messages (the user's own is already shown). */
export function apply_reaction_event(
  shown: ChatMessage[],
  ev: Record<string, unknown>,
  me: string,
): ChatMessage[] {
  const id = ev.message_id ?? ev.id;
  if (typeof id !== 'string' || typeof ev.emoji !== 'string') return shown;
  if (ev.user_id !== undefined && String(ev.user_id) === me) return shown;
  const emoji = ev.emoji;
  return shown.map((m) =>
    m.id === id
      ? { ...m, reactions: merge_reaction(m.reactions, emoji, ev.off === true, false) }
      : m,
  );
}
