// The writer's editing form: document settings, then each section with its fields.
import type { BoardBundle } from '../../board/types';
import {
  addField,
  addSection,
  insertField,
  newField,
  removeField,
  removeSection,
  renameSection,
  updateField,
  type InsertKind,
} from '../../documents/editing';
import {
  CARD_LABELS,
  DOC_STATUSES,
  FIELD_KIND_LABELS,
  type CardKey,
  type DocField,
  type DocStatus,
  type FieldKind,
  type ItemsSelection,
  type WriterDocument,
} from '../../documents/model';
import { askText, confirmDelete } from './docActions';
import { colourInputValue } from './writerState';

type Change = (next: WriterDocument) => void;

const stamp = () => Date.now();
const CARD_KEYS = Object.keys(CARD_LABELS) as CardKey[];
const FIELD_KINDS = Object.keys(FIELD_KIND_LABELS) as FieldKind[];

function Check(props: { checked: boolean; onChange: (checked: boolean) => void; label: string }) {
  return (
    <label className="dw-check">
      <input
        type="checkbox"
        checked={props.checked}
        onChange={(e) => props.onChange(e.target.checked)}
      />
      {props.label}
    </label>
  );
}

function ItemsEditor({
  field,
  bundle,
  onSel,
}: {
  field: DocField;
  bundle: BoardBundle | null;
  onSel: (sel: ItemsSelection) => void;
}) {
  const sel = field.sel ?? { colIds: [], itemIds: [], mode: 'all' as const };
  if (!bundle)
    return <p className="dw-note">Open this project to change which items and columns it shows.</p>;
  const columns = [...bundle.columns].sort((a, b) => a.pos - b.pos);
  const toggleCol = (id: string) => {
    const ids = sel.colIds.includes(id) ? sel.colIds.filter((c) => c !== id) : [...sel.colIds, id];
    const ordered = columns.filter((c) => ids.includes(c.id));
    onSel({ ...sel, colIds: ordered.map((c) => c.id), colTitles: ordered.map((c) => c.title) });
  };
  const toggleItem = (id: string) =>
    onSel({
      ...sel,
      itemIds: sel.itemIds.includes(id)
        ? sel.itemIds.filter((i) => i !== id)
        : [...sel.itemIds, id],
    });
  return (
    <div className="dw-live">
      <div className="dw-live-row">
        <label>
          Items{' '}
          <select
            value={sel.mode}
            onChange={(e) => onSel({ ...sel, mode: e.target.value === 'pick' ? 'pick' : 'all' })}
          >
            <option value="all">All items</option>
            <option value="pick">Chosen items</option>
          </select>
        </label>
        {sel.mode === 'all' && (
          <Check
            checked={sel.openOnly === true}
            onChange={(openOnly) => onSel({ ...sel, openOnly })}
            label="Open items only"
          />
        )}
      </div>
      <div className="dw-chips" aria-label="Columns shown">
        {columns.map((c) => (
          <Check
            key={c.id}
            checked={sel.colIds.includes(c.id)}
            onChange={() => toggleCol(c.id)}
            label={c.title}
          />
        ))}
      </div>
      {sel.mode === 'pick' && (
        <div className="dw-pick" aria-label="Items shown">
          {bundle.items
            .filter((i) => i.deleted_at === null)
            .map((i) => (
              <Check
                key={i.id}
                checked={sel.itemIds.includes(i.id)}
                onChange={() => toggleItem(i.id)}
                label={i.name}
              />
            ))}
        </div>
      )}
    </div>
  );
}

function CardsEditor({ field, onCards }: { field: DocField; onCards: (k: CardKey[]) => void }) {
  const chosen = field.cardSel ?? [];
  return (
    <div className="dw-chips" aria-label="Cards shown">
      {CARD_KEYS.map((k) => (
        <Check
          key={k}
          checked={chosen.includes(k)}
          onChange={() =>
            onCards(
              chosen.includes(k)
                ? chosen.filter((c) => c !== k)
                : CARD_KEYS.filter((c) => c === k || chosen.includes(c)),
            )
          }
          label={CARD_LABELS[k]}
        />
      ))}
    </div>
  );
}

function FieldEditor({
  doc,
  field,
  bundle,
  onChange,
}: {
  doc: WriterDocument;
  field: DocField;
  bundle: BoardBundle | null;
  onChange: Change;
}) {
  const set = (change: Partial<Omit<DocField, 'id'>>) =>
    onChange(updateField(doc, field.id, change));
  const id = `dw-${field.id}`;
  let input = null;
  switch (field.kind) {
    case 'text':
      input = (
        <input
          id={id}
          value={field.value}
          placeholder={field.hint}
          onChange={(e) => set({ value: e.target.value })}
        />
      );
      break;
    case 'date':
      input = (
        <input
          id={id}
          type="date"
          value={field.value}
          onChange={(e) => set({ value: e.target.value })}
        />
      );
      break;
    case 'para':
    case 'list':
      input = (
        <textarea
          id={id}
          rows={field.kind === 'para' ? 4 : 3}
          value={field.value}
          placeholder={field.hint ?? (field.kind === 'list' ? 'One entry per line' : undefined)}
          onChange={(e) => set({ value: e.target.value })}
        />
      );
      break;
    case 'sign':
      input = <p className="dw-note">Name, signature and date boxes are added when printed.</p>;
      break;
    case 'items':
      input = <ItemsEditor field={field} bundle={bundle} onSel={(sel) => set({ sel })} />;
      break;
    case 'cards':
      input = <CardsEditor field={field} onCards={(cardSel) => set({ cardSel })} />;
      break;
  }
  const rename = async () => {
    const label = await askText('Field label', field.label);
    if (label !== null) set({ label });
  };
  return (
    <div className={`dw-field dw-kind-${field.kind}`}>
      <div className="dw-field-head">
        <label htmlFor={id}>{field.label}</label>
        <span className="dw-kind">{FIELD_KIND_LABELS[field.kind]}</span>
        <button
          type="button"
          className="btn btn-sm"
          aria-label={`Rename ${field.label}`}
          onClick={() => void rename()}
        >
          Rename
        </button>
        <button
          type="button"
          className="btn btn-sm"
          aria-label={`Remove ${field.label}`}
          onClick={() => onChange(removeField(doc, field.id))}
        >
          Remove
        </button>
      </div>
      {input}
    </div>
  );
}

const INSERTS: [InsertKind, string][] = [
  ['cards', 'Dashboard cards'],
  ['items', 'Items from the Table'],
  ['text', 'Text block'],
  ['sign', 'Sign-off'],
];

export function WriterForm({
  doc,
  bundle,
  onChange,
}: {
  doc: WriterDocument;
  /** The open board when it is the document's own, else null. */
  bundle: BoardBundle | null;
  onChange: Change;
}) {
  const setTop = (change: Partial<WriterDocument>) => onChange({ ...doc, ...change });

  const addNamedField = async (sectionId: string, kind: FieldKind) => {
    const label = await askText('Field label', FIELD_KIND_LABELS[kind]);
    if (label === null) return;
    onChange(addField(doc, sectionId, newField(kind, label, stamp(), bundle)));
  };
  const newSection = async () => {
    const title = await askText('Section title', '');
    if (title === null) return;
    onChange(addSection(doc, title, stamp()));
  };
  const retitle = async (sectionId: string, current: string) => {
    const title = await askText('Section title', current);
    if (title === null) return;
    onChange(renameSection(doc, sectionId, title));
  };
  const dropSection = async (sectionId: string, title: string) => {
    const ok = await confirmDelete(
      title,
      'The section and its fields are removed from this document.',
    );
    if (ok) onChange(removeSection(doc, sectionId));
  };

  return (
    <div className="dw-form">
      <div className="dw-top">
        <label className="dw-title">
          Title
          <input value={doc.title} onChange={(e) => setTop({ title: e.target.value })} />
        </label>
        <label>
          Reference
          <input value={doc.reference} onChange={(e) => setTop({ reference: e.target.value })} />
        </label>
        <label>
          Version
          <input value={doc.version} onChange={(e) => setTop({ version: e.target.value })} />
        </label>
        <label>
          Status
          <select
            value={doc.status}
            onChange={(e) => setTop({ status: e.target.value as DocStatus })}
          >
            {DOC_STATUSES.map((s) => (
              <option key={s}>{s}</option>
            ))}
          </select>
        </label>
        <label>
          Paper
          <select
            value={doc.paper}
            onChange={(e) => setTop({ paper: e.target.value === 'Letter' ? 'Letter' : 'A4' })}
          >
            <option>A4</option>
            <option>Letter</option>
          </select>
        </label>
        <label>
          Accent
          <input
            type="color"
            value={colourInputValue(doc.accent)}
            onChange={(e) => setTop({ accent: e.target.value })}
          />
        </label>
      </div>

      <div className="dw-insert" role="toolbar" aria-label="Insert">
        <span>Insert</span>
        {INSERTS.map(([k, label]) => (
          <button
            key={k}
            type="button"
            className="btn btn-sm"
            onClick={() => onChange(insertField(doc, k, stamp(), bundle))}
          >
            {label}
          </button>
        ))}
        <button type="button" className="btn btn-sm" onClick={() => void newSection()}>
          Section
        </button>
      </div>

      {doc.sections.map((s, i) => (
        <fieldset key={s.id} className="dw-section">
          <legend>
            <span className="dw-num">{i + 1}</span>
            {s.title}
          </legend>
          <div className="dw-section-actions">
            <button
              type="button"
              className="btn btn-sm"
              onClick={() => void retitle(s.id, s.title)}
            >
              Rename section
            </button>
            <button
              type="button"
              className="btn btn-sm"
              onClick={() => void dropSection(s.id, s.title)}
            >
              Delete section
            </button>
          </div>
          {s.fields.map((f) => (
            <FieldEditor key={f.id} doc={doc} field={f} bundle={bundle} onChange={onChange} />
          ))}
          <div className="dw-add" aria-label={`Add a field to ${s.title}`}>
            {FIELD_KINDS.map((k) => (
              <button
                key={k}
                type="button"
                className="btn btn-sm"
                onClick={() => void addNamedField(s.id, k)}
              >
                + {FIELD_KIND_LABELS[k]}
              </button>
            ))}
          </div>
        </fieldset>
      ))}
    </div>
  );
}
