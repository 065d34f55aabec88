// The forum page's rules without any drawing: categories and their pill colours, poll options,
// votes, times, previews and the names of authors.
import { decodeEntities } from '../../board/richText';
import type { ServerUser } from '../../team-server/serverUser';

export interface Category {
  key: string;
  label: string;
  colour: string;
}

export const CATEGORIES: readonly Category[] = [
  { key: 'general', label: 'General', colour: '#56C271' },
  { key: 'announcements', label: 'Announcements', colour: '#6366F1' },
  { key: 'projects', label: 'Projects', colour: '#0EA5E9' },
  { key: 'help', label: 'Help & questions', colour: '#F59E0B' },
  { key: 'offtopic', label: 'Off topic', colour: '#A78BFA' },
];
const UNKNOWN_COLOUR = '#64748B';

export function category_of(key: string): Category {
  const known = CATEGORIES.find((c) => c.key === key);
  if (known) return known;
  if (!key) return { key: 'general', label: 'General', colour: UNKNOWN_COLOUR };
  return { key, label: key, colour: UNKNOWN_COLOUR };
}

function channels(hex: string): [number, number, number] {
  const h = hex.replace('#', '');
  const full = h.length === 3 ? [...h].map((c) => c + c).join('') : h.padEnd(6, '0');
  return [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16) || 0) as [number, number, number];
}

/** sRGB relative luminance: 0.2126 R + 0.7152 G + 0.0722 B over linearised channels. */
export function relative_luminance(hex: string): number {
  const [r, g, b] = channels(hex).map((c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** A pill's text: the colour itself when light enough, else each channel 45 % towards 255. */
export function pill_text_colour(hex: string): string {
  if (relative_luminance(hex) >= 0.22) return hex;
  const moved = channels(hex).map((c) => Math.round(c + (255 - c) * 0.45));
  return (
    '#' +
    moved
      .map((c) => c.toString(16).padStart(2, '0'))
      .join('')
      .toUpperCase()
  );
}

export const POLL_MIN = 2;
export const POLL_MAX = 10;

/** The options that count: trimmed, not blank, one per spelling ignoring case. */
export function distinct_options(options: string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const o of options) {
    const t = o.trim();
    if (!t || seen.has(t.toLowerCase())) continue;
    seen.add(t.toLowerCase());
    out.push(t);
  }
  return out;
}

/** The new-thread dialog's checks, in order; '' when it may be posted. */
export function new_thread_problem(
  title: string,
  bodyText: string,
  pollOn: boolean,
  options: string[],
): string {
  if (!title.trim()) return 'Give the thread a title.';
  if (!bodyText.trim()) return 'Write the first post.';
  if (pollOn) {
    const n = distinct_options(options).length;
    if (n < POLL_MIN) return 'A poll needs at least two different options.';
    if (n > POLL_MAX) return 'A poll can have at most 10 options.';
  }
  return '';
}

/** ▲ gives 1, ▼ gives -1; the arrow already chosen takes the vote back. */
export function next_vote(current: number, clicked: 1 | -1): -1 | 0 | 1 {
  return current === clicked ? 0 : clicked;
}

export function shown_score(score: number, oldVote: number, newVote: number): number {
  return score - oldVote + newVote;
}

/** The user's choices after a click on one option. */
export function poll_choice(chosen: string[], option: string, multi: boolean): string[] {
  const has = chosen.includes(option);
  if (multi) return has ? chosen.filter((c) => c !== option) : [...chosen, option];
  return has ? [] : [option];
}

/** An option's share in whole percent: of the largest of voters, any option's votes and 1. */
export function poll_share(votes: number, voters: number, allVotes: number[]): number {
  return Math.round((votes / Math.max(voters, ...allVotes, 1)) * 100);
}

export function relative_time(ms: number, now = Date.now()): string {
  const s = Math.floor((now - ms) / 1000);
  if (s < 60) return 'just now';
  if (s < 3600) return Math.floor(s / 60) + ' min ago';
  if (s < 86400) return Math.floor(s / 3600) + 'h ago';
  if (s < 7 * 86400) return Math.floor(s / 86400) + 'd ago';
  return new Date(ms).toLocaleDateString('en-GB', { day: 'numeric', month: 'short' });
}

export function full_time(ms: number): string {
  return new Date(ms).toLocaleString('en-GB', {
    day: 'numeric',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}

/** A preview as text: tags gone (and an unfinished one at the end), blanks collapsed. */
export function preview_text(preview: string): string {
  const text = decodeEntities(preview.replace(/<[^>]*$/, '').replace(/<[^>]*>/g, ' '))
    .replace(/\s+/g, ' ')
    .trim();
  return preview.length >= 240 ? text + '…' : text;
}

export function replies_text(n: number): string {
  return n + (n === 1 ? ' reply' : ' replies');
}

export function voters_text(n: number): string {
  return n + (n === 1 ? ' person has voted' : ' people have voted');
}

/** An author's name as the forum shows it. */
export function author_name(
  id: string,
  people: ReadonlyMap<string, string>,
  user: ServerUser | null,
): string {
  if (!id) return 'Former member';
  if (user && id === user.id) return user.name || user.email.split('@')[0] || 'You';
  if (id.startsWith('local')) return 'You';
  return people.get(id) || 'Colleague';
}

export interface ForumPolicyView {
  off: boolean;
  canStart: boolean;
}

/** What the cached company policy allows: the forum on, and who starts threads. */
export function forum_rights(policy: Record<string, unknown> | null): ForumPolicyView {
  const off = policy?.forum_enabled === false;
  const adminsOnly = policy?.forum_who_can_post === 'admins';
  return { off, canStart: !off && (!adminsOnly || policy?.can_edit === true) };
}

/** Moderation: an administrator or owner, or one of the forum's moderators. */
export function can_moderate(user: ServerUser | null, moderators: readonly string[]): boolean {
  if (!user) return false;
  return user.is_admin || user.is_owner || moderators.includes(String(user.id));
}

/** Each category's count in the loaded list. */
export function category_counts(list: readonly { category: string }[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const t of list) out.set(t.category, (out.get(t.category) ?? 0) + 1);
  return out;
}
