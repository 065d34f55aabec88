// The document writer's record: a structured document of sections and typed fields, kept in
// the front end and rendered to one HTML page when saved.
import type { FileRef, Id, Ms } from '../board/types';

export type FieldKind = 'text' | 'para' | 'date' | 'list' | 'sign' | 'items' | 'cards';

export const FIELD_KIND_LABELS: Record<FieldKind, string> = {
  text: 'Single line',
  para: 'Paragraph',
  date: 'Date',
  list: 'Bullet list',
  sign: 'Signature block',
  items: 'Project items table',
  cards: 'Dashboard cards',
};

export type CardKey =
  'total' | 'done' | 'open' | 'pct' | 'groups' | 'people' | 'overdue' | 'duesoon' | 'milestones';

export const CARD_LABELS: Record<CardKey, string> = {
  total: 'Total items',
  done: 'Completed',
  open: 'Still open',
  pct: 'Percent complete',
  groups: 'Sections',
  people: 'People assigned',
  overdue: 'Overdue',
  duesoon: 'Due in 7 days',
  milestones: 'Key milestones',
};

export interface ItemsSelection {
  colIds: Id[];
  itemIds: Id[];
  mode: 'all' | 'pick';
  colTitles?: string[];
  groupTitles?: string[];
  openOnly?: boolean;
}

/** The last table worked out from the board; kept so a document away from its board still shows it. */
export interface ItemsTable {
  headers: string[];
  rows: string[][];
}

export interface Card {
  key: CardKey;
  label: string;
  value: string;
  sub: string;
}

export interface DocField {
  id: Id;
  label: string;
  kind: FieldKind;
  value: string;
  hint?: string;
  sel?: ItemsSelection;
  cardSel?: CardKey[];
  table?: ItemsTable;
  cards?: Card[];
}

export interface DocSection {
  id: Id;
  title: string;
  fields: DocField[];
}

export type DocStatus = 'Draft' | 'For approval' | 'Approved' | 'Baselined';
export const DOC_STATUSES: readonly DocStatus[] = [
  'Draft',
  'For approval',
  'Approved',
  'Baselined',
];

export interface WriterDocument {
  id: Id;
  boardId: Id;
  boardName: string;
  templateId: string;
  title: string;
  reference: string;
  version: string;
  status: DocStatus;
  paper: 'A4' | 'Letter';
  accent: string;
  createdAt: Ms;
  updatedAt: Ms;
  sections: DocSection[];
  file: FileRef | null;
  draft: boolean;
}

export const DEFAULT_ACCENT = '#2f6feb';
const ACCENT = /^#[0-9a-fA-F]{3,8}$/;

/** The accent goes into a style sheet, so anything but a plain hex colour is replaced. */
export function safeAccent(accent: unknown): string {
  return typeof accent === 'string' && ACCENT.test(accent) ? accent : DEFAULT_ACCENT;
}

let counter = 0;

function randomBase36(n: number): string {
  let out = '';
  while (out.length < n) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

export function newId(prefix: 'doc' | 'sec' | 'fld', now: Ms = Date.now()): Id {
  counter += 1;
  return `${prefix}_${now.toString(36)}_${counter.toString(36)}_${randomBase36(5)}`;
}

export function duplicateId(now: Ms = Date.now()): Id {
  return `doc_${randomBase36(8)}${now.toString(36)}`;
}

/** Whether the document reads anything live from its board. */
export function hasLiveFields(doc: Pick<WriterDocument, 'sections'>): boolean {
  return doc.sections.some((s) => s.fields.some((f) => f.kind === 'items' || f.kind === 'cards'));
}
