// The built-in document templates and building a new document from one, with the fields the
// writer can fill in from what it already knows.
import type { Ms } from '../board/types';
import { newId, DEFAULT_ACCENT, type DocField, type FieldKind, type WriterDocument } from './model';

export interface TemplateField {
  label: string;
  kind: FieldKind;
  hint?: string;
  sel?: DocField['sel'];
  cardSel?: DocField['cardSel'];
}

export interface TemplateSection {
  title: string;
  fields: TemplateField[];
}

export interface DocTemplate {
  id: string;
  name: string;
  sections: TemplateSection[];
}

const f = (label: string, kind: FieldKind, hint?: string): TemplateField =>
  hint === undefined ? { label, kind } : { label, kind, hint };
const sec = (title: string, ...fields: TemplateField[]): TemplateSection => ({ title, fields });
const SIGN_OFFS = ['Prepared by', 'Authorised by', 'Accepted by'].map((l) => f(l, 'sign'));
const PROJECT = f('Project name', 'text');

export const BUILTIN_TEMPLATES: readonly DocTemplate[] = [
  {
    id: 'pid',
    name: 'Project Initiation Document',
    sections: [
      sec(
        'Document control',
        PROJECT,
        f('Project manager', 'text'),
        f('Sponsor', 'text'),
        f('Date', 'date'),
      ),
      sec('Background', f('Background', 'para')),
      sec('Objectives', f('Objectives', 'list')),
      sec('Scope', f('In scope', 'list'), f('Out of scope', 'list')),
      sec('Approach', f('Approach', 'para')),
      sec('Roles and responsibilities', f('Roles', 'list')),
      sec(
        'Milestones',
        f('Start date', 'date'),
        f('End date', 'date'),
        f('Key milestones', 'list'),
      ),
      sec('Risks and assumptions', f('Key risks', 'list'), f('Assumptions', 'list')),
      sec('Approval', ...SIGN_OFFS),
    ],
  },
  {
    id: 'baseline',
    name: 'Baseline Certificate',
    sections: [
      sec(
        'Document control',
        PROJECT,
        f('Baseline reference', 'text'),
        f('Date of baseline', 'date'),
      ),
      sec('Statement', f('Statement', 'para')),
      sec('What is being baselined', f('Baselined items', 'list')),
      sec('Baseline dates', f('Baseline start', 'date'), f('Baseline finish', 'date')),
      sec('Conditions', f('Conditions', 'list')),
      sec('Signatures', ...SIGN_OFFS),
    ],
  },
  {
    id: 'change',
    name: 'Change Request',
    sections: [
      sec(
        'Request',
        PROJECT,
        f('Raised by', 'text'),
        f('Date raised', 'date'),
        f('Description of change', 'para'),
        f('Reason for change', 'para'),
      ),
      sec(
        'Impact assessment',
        f('Impact on scope', 'para'),
        f('Impact on cost', 'para'),
        f('Impact on schedule', 'para'),
        f('Impact on risk', 'para'),
      ),
      sec('Options', f('Options considered', 'list')),
      sec('Recommendation', f('Recommendation', 'para')),
      sec(
        'Decision',
        f('Decision', 'text', 'Approved / Rejected / Deferred'),
        f('Decision date', 'date'),
      ),
      sec('Authorisation', ...SIGN_OFFS.slice(0, 2)),
    ],
  },
  {
    id: 'highlight',
    name: 'Highlight Report',
    sections: [
      sec(
        'Report details',
        PROJECT,
        f('Project manager', 'text'),
        f('Period from', 'date'),
        f('Period to', 'date'),
        f('Overall status', 'text', 'Green / Amber / Red'),
      ),
      sec('Progress this period', f('Completed', 'list')),
      sec('Planned next period', f('Planned', 'list')),
      sec('Risks and issues', f('Top risks', 'list'), f('Open issues', 'list')),
      sec('Budget', f('Budget position', 'para')),
      sec('Decisions required', f('Decisions required', 'list')),
      sec('Sign-off', SIGN_OFFS[0]),
    ],
  },
  {
    id: 'lessons',
    name: 'Lessons Learned',
    sections: [
      sec(
        'Review details',
        PROJECT,
        f('Facilitator', 'text'),
        f('Review date', 'date'),
        f('Attendees', 'list'),
      ),
      sec('What went well', f('What went well', 'list')),
      sec('What did not go well', f('What did not go well', 'list')),
      sec('Root causes', f('Root causes', 'para')),
      sec('Recommendations', f('Recommendations', 'list')),
      sec('Actions', f('Actions and owners', 'list')),
    ],
  },
  {
    id: 'custom',
    name: 'Custom document',
    sections: [
      sec('Document control', PROJECT, f('Author', 'text'), f('Date', 'date')),
      sec('Section 1', f('Content', 'para')),
    ],
  },
];

/** An id that names no built-in template gets the custom one. */
export function builtinTemplate(id: string): DocTemplate {
  return (
    BUILTIN_TEMPLATES.find((t) => t.id === id) ?? BUILTIN_TEMPLATES[BUILTIN_TEMPLATES.length - 1]
  );
}

export const BASELINE_STATEMENT =
  'The plan, scope and schedule described below have been reviewed and agreed by the parties named in this certificate, and are hereby baselined. Any subsequent change to the baselined items must be authorised through change control before it is applied.';

export interface PrefillValues {
  boardName: string;
  manager?: string;
  startDate?: string;
  endDate?: string;
  today: string;
}

const BY_LABEL: Record<string, (v: PrefillValues) => string> = {
  'project name': (v) => v.boardName,
  'project manager': (v) => v.manager ?? '',
  author: (v) => v.manager ?? '',
  facilitator: (v) => v.manager ?? '',
  'start date': (v) => v.startDate ?? '',
  'baseline start': (v) => v.startDate ?? '',
  'period from': (v) => v.startDate ?? '',
  'end date': (v) => v.endDate ?? '',
  'baseline finish': (v) => v.endDate ?? '',
  'period to': (v) => v.endDate ?? '',
  date: (v) => v.today,
  'date raised': (v) => v.today,
  'review date': (v) => v.today,
  'date of baseline': (v) => v.today,
};

export function prefillValue(label: string, templateId: string, v: PrefillValues): string {
  const key = label.trim().toLowerCase();
  if (key === 'statement' && templateId === 'baseline') return BASELINE_STATEMENT;
  return BY_LABEL[key]?.(v) ?? '';
}

export interface NewDocumentInput extends PrefillValues {
  boardId: string;
  now: Ms;
}

export function newDocument(template: DocTemplate, input: NewDocumentInput): WriterDocument {
  const { boardId, boardName, now } = input;
  return {
    id: newId('doc', now),
    boardId,
    boardName,
    templateId: template.id,
    title: boardName ? `${template.name} — ${boardName}` : template.name,
    reference: '',
    version: '1.0',
    status: 'Draft',
    paper: 'A4',
    accent: DEFAULT_ACCENT,
    createdAt: now,
    updatedAt: now,
    sections: template.sections.map((s) => ({
      id: newId('sec', now),
      title: s.title,
      fields: s.fields.map((tf) => {
        const field: DocField = {
          id: newId('fld', now),
          label: tf.label,
          kind: tf.kind,
          value: prefillValue(tf.label, template.id, input),
        };
        if (tf.hint !== undefined) field.hint = tf.hint;
        if (tf.sel) field.sel = structuredClone(tf.sel);
        if (tf.cardSel) field.cardSel = [...tf.cardSel];
        return field;
      }),
    })),
    file: null,
    draft: true,
  };
}
