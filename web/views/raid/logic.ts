// RAID log rules with no UI: kinds, severity bands, the filtered list, key figures and the
// owner badge.
import { initials } from '../../board/initials';

export interface RaidEntry {
  id: string;
  board_id?: string;
  kind: string;
  title: string;
  description: string;
  owner: string;
  impact: number;
  likelihood: number;
  status: string;
  mitigation: string;
  due: number | null;
  pos?: number;
  created_at?: number;
  updated_at?: number;
  updates?: number;
  last_update?: number | null;
}

export interface RaidUpdate {
  id: string;
  raid_id: string;
  kind: string;
  body: string;
  prev?: string | null;
  status?: string | null;
  author?: string | null;
  created_at: number;
}

export const RAID_KINDS: {
  key: string;
  plural: string;
  singular: string;
  icon: string;
  tip: string;
}[] = [
  {
    key: 'risk',
    plural: 'Risks',
    singular: 'Risk',
    icon: '⚠',
    tip: 'Might happen, and would hurt',
  },
  {
    key: 'assumption',
    plural: 'Assumptions',
    singular: 'Assumption',
    icon: '◇',
    tip: 'Taken as true until proven',
  },
  { key: 'issue', plural: 'Issues', singular: 'Issue', icon: '●', tip: 'Already happening' },
  {
    key: 'dependency',
    plural: 'Dependencies',
    singular: 'Dependency',
    icon: '⇄',
    tip: 'Needed from someone else',
  },
  { key: 'decision', plural: 'Decisions', singular: 'Decision', icon: '✓', tip: 'Agreed, and why' },
];

export const RAID_STATUSES = ['open', 'mitigating', 'monitoring', 'closed'];

export const kindOf = (key: string) => RAID_KINDS.find((k) => k.key === key);

export const isClosed = (e: Pick<RaidEntry, 'status'>) => e.status === 'closed';

export const severity = (e: Pick<RaidEntry, 'impact' | 'likelihood'>) =>
  (Number(e.impact) || 0) * (Number(e.likelihood) || 0);

export function band(score: number): { label: string; cls: string } {
  if (score >= 15) return { label: 'Critical', cls: 'critical' };
  if (score >= 9) return { label: 'High', cls: 'high' };
  if (score >= 4) return { label: 'Medium', cls: 'medium' };
  return { label: 'Low', cls: 'low' };
}

export const capitalise = (s: string) => (s ? s[0].toUpperCase() + s.slice(1) : s);

export function newEntry(kind: string): Omit<RaidEntry, 'id'> & { id?: string } {
  return {
    kind: kind === 'all' ? 'risk' : kind,
    title: '',
    description: '',
    owner: '',
    impact: 3,
    likelihood: 3,
    status: 'open',
    mitigation: '',
    due: null,
  };
}

export function shownEntries(
  list: RaidEntry[],
  kind: string,
  hideClosed: boolean,
  search: string,
): RaidEntry[] {
  const q = search.trim().toLowerCase();
  return list
    .map((e, i) => ({ e, i }))
    .filter(({ e }) => kind === 'all' || e.kind === kind)
    .filter(({ e }) => !hideClosed || !isClosed(e))
    .filter(
      ({ e }) =>
        !q ||
        [e.title, e.description, e.owner, e.mitigation].some((t) =>
          (t ?? '').toLowerCase().includes(q),
        ),
    )
    .sort((a, b) => severity(b.e) - severity(a.e) || a.i - b.i)
    .map(({ e }) => e);
}

export interface RaidFigures {
  counts: Record<string, number>;
  openRisks: number;
  topSeverity: number | null;
  liveIssues: number;
  reviewsDue: number;
}

export function figures(list: RaidEntry[], now: number): RaidFigures {
  const open = list.filter((e) => !isClosed(e));
  const counts: Record<string, number> = { all: open.length };
  for (const k of RAID_KINDS) counts[k.key] = open.filter((e) => e.kind === k.key).length;
  const risks = open.filter((e) => e.kind === 'risk');
  return {
    counts,
    openRisks: risks.length,
    topSeverity: risks.length ? Math.max(...risks.map(severity)) : null,
    liveIssues: counts.issue,
    reviewsDue: open.filter((e) => e.due != null && e.due < now).length,
  };
}

export const OWNER_PALETTE = [
  '#56C271',
  '#A78BFA',
  '#FBBF24',
  '#22D3EE',
  '#F472B6',
  '#60A5FA',
  '#A3E635',
  '#FB923C',
];

export function hash31(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return h;
}

export function ownerInitials(owner: string): string {
  return initials(owner);
}

export function ownerColour(
  owner: string,
  people: { name: string; color?: string | null }[],
): string {
  const key = owner.trim().toLowerCase();
  const p = people.find((x) => (x.name ?? '').trim().toLowerCase() === key);
  if (p?.color) return p.color;
  return OWNER_PALETTE[hash31(owner) % 8];
}

// A date field's day as that day's local midnight in ms, and back.
export function dayToMs(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime();
}

export function msToDay(ms: number | null | undefined): string {
  if (ms == null) return '';
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

export function updateLabel(kind: string): string {
  if (kind === 'mitigation') return 'mitigation changed';
  if (kind === 'status') return 'status changed';
  return 'note';
}
