// Mentions in the composer and in shown bodies: @here and its kin, and the highlighted parts of
// a body (as text, never markup).
import type { ChatMention } from '../../team-server/chat/chatTypes';

const EVERYONE = new Set(['channel', 'group', 'here']);

/** "@here", "@group" or "@channel" at the start of the text or after a blank. */
export function mentions_everyone(text: string): boolean {
  return /(?:^|\s)@(?:channel|group|here)(?![\p{L}\p{N}_])/iu.test(text);
}

export interface BodyPart {
  text: string;
  mention: boolean;
}

/** The body split so that each @-mention of the message is its own highlighted part. */
export function body_parts(body: string, mentions: ChatMention[]): BodyPart[] {
  const names = mentions
    .map((m) => m.name.toLowerCase())
    .filter((n) => n !== '')
    .sort((a, b) => b.length - a.length);
  const parts: BodyPart[] = [];
  const push = (text: string, mention: boolean) => {
    if (text === '') return;
    const prev = parts[parts.length - 1];
    if (prev && prev.mention === mention && !mention) prev.text += text;
    else parts.push({ text, mention });
  };
  const word = /@([\p{L}\p{N}_][\p{L}\p{N}_ .'-]*)/gu;
  let from = 0;
  for (const m of body.matchAll(word)) {
    const at = m.index ?? 0;
    const w = m[1];
    const lower = w.toLowerCase();
    const first = /^[\p{L}\p{N}_]+/u.exec(w)?.[0] ?? '';
    let length = 0;
    if (EVERYONE.has(first.toLowerCase())) length = first.length;
    else {
      const name = names.find((n) => lower.startsWith(n));
      if (name) length = name.length;
    }
    if (length === 0) continue;
    push(body.slice(from, at), false);
    push(body.slice(at, at + 1 + length), true);
    from = at + 1 + length;
  }
  push(body.slice(from), false);
  return parts;
}
