// The dialog in which the user decides where each field of an imported plan goes.
import { useEffect, useMemo, useState } from 'react';
import {
  KIND_LABELS,
  fieldSummary,
  importFields,
  suggestMapping,
  validateMapping,
  type ColumnKind,
  type FieldChoice,
  type ImportField,
  type ImportMapping,
} from './importMapping';
import type { ProjectPlan } from './plan';
import './planImport.css';
import { ModalLayer } from '../ui/ModalLayer';

export interface CurrentBoard {
  id: string;
  name: string;
  columns: { id: string; title: string; type: string }[];
}

export interface ImportMappingDialogProps {
  plan: ProjectPlan;
  warnings: string[];
  fileName: string;
  current: CurrentBoard | null;
  busy: boolean;
  onCancel: () => void;
  onRun: (mapping: ImportMapping) => void;
}

const choiceValue = (c: FieldChoice) =>
  c.mode === 'skip' ? 'skip' : c.mode === 'new' ? `new:${c.kind}` : `existing:${c.columnId}`;

function FieldRow({
  field,
  choice,
  count,
  total,
  examples,
  existing,
  onChange,
}: {
  field: ImportField;
  choice: FieldChoice;
  count: number;
  total: number;
  examples: string[];
  existing: { id: string; title: string; type: string }[];
  onChange: (c: FieldChoice) => void;
}) {
  const pick = (value: string) => {
    if (value === 'skip') onChange({ mode: 'skip' });
    else if (value.startsWith('new:')) {
      const kind = value.slice(4) as ColumnKind;
      const typed = choice.mode === 'new' && choice.title.trim() ? choice.title : field.title;
      onChange({ mode: 'new', title: typed, kind });
    } else {
      const id = value.slice(9);
      const col = existing.find((c) => c.id === id);
      onChange({ mode: 'existing', columnId: id, kind: col?.type ?? 'text' });
    }
  };
  const usable = existing.filter((c) => (field.kinds as string[]).includes(c.type));
  return (
    <tr className={count === 0 ? 'pim-row pim-empty' : 'pim-row'} data-field={field.key}>
      <th scope="row">
        <span className="pim-label">{field.label}</span>
        <span className="pim-hint">{field.hint}</span>
      </th>
      <td className="pim-count">{count === 0 ? 'empty' : `${count} of ${total}`}</td>
      <td className="pim-example">{examples.length ? examples.join(' · ') : '—'}</td>
      <td>
        <select
          aria-label={`Where ${field.label} goes`}
          value={choiceValue(choice)}
          onChange={(e) => pick(e.target.value)}
        >
          <option value="skip">Skip - do not import</option>
          {field.kinds.map((k) => (
            <option key={k} value={`new:${k}`}>
              {`New ${KIND_LABELS[k]} column`}
            </option>
          ))}
          {usable.map((c) => (
            <option key={c.id} value={`existing:${c.id}`}>
              {`→ ${c.title} (existing)`}
            </option>
          ))}
        </select>
      </td>
      <td>
        {choice.mode === 'new' ? (
          <input
            type="text"
            aria-label={`Column name for ${field.label}`}
            value={choice.title}
            placeholder={field.title}
            onChange={(e) => onChange({ ...choice, title: e.target.value })}
          />
        ) : (
          '—'
        )}
      </td>
    </tr>
  );
}

export function ImportMappingDialog({
  plan,
  warnings,
  fileName,
  current,
  busy,
  onCancel,
  onRun,
}: ImportMappingDialogProps) {
  const [mapping, setMapping] = useState(() => suggestMapping(plan, fileName));
  const summaries = useMemo(
    () => Object.fromEntries(importFields.map((f) => [f.key, fieldSummary(plan, f.key)])),
    [plan],
  );
  const problems = validateMapping(mapping);
  const total = plan.tasks.length;
  const links = plan.deps.length;
  const mapped = importFields.filter((f) => mapping.fields[f.key].mode !== 'skip').length;
  const toCurrent = mapping.dest === 'current' && current !== null;
  const existing = toCurrent ? current.columns : [];

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !busy) {
        e.preventDefault();
        onCancel();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [busy, onCancel]);

  const setField = (key: ImportField['key'], c: FieldChoice) =>
    setMapping((m) => ({ ...m, fields: { ...m.fields, [key]: c } }));

  // Existing columns belong to the open board only: leaving it drops those choices.
  const setDest = (dest: ImportMapping['dest']) =>
    setMapping((m) => {
      if (dest === 'current') return { ...m, dest };
      const fields = { ...m.fields };
      for (const f of importFields) {
        if (fields[f.key].mode === 'existing') fields[f.key] = { mode: 'skip' };
      }
      return { ...m, dest, fields };
    });

  return (
    <ModalLayer>
      <div className="dlg-backdrop">
        <div className="dlg pim" role="dialog" aria-modal="true" aria-label="Import mapping">
          <button
            type="button"
            className="dlg-close"
            aria-label="Cancel import"
            disabled={busy}
            onClick={onCancel}
          >
            ×
          </button>
          <h2 className="dlg-title">Import from MS Project</h2>
          <p className="pim-found">
            {`${total} items and ${links} links found in`} <strong>{fileName}</strong>
          </p>
          {warnings.length ? (
            <ul className="pim-warnings">
              {warnings.slice(0, 3).map((w) => (
                <li key={w}>{w}</li>
              ))}
            </ul>
          ) : null}

          <fieldset className="pim-dest">
            <legend className="dlg-label">Destination</legend>
            <label>
              <input
                type="radio"
                name="pim-dest"
                checked={mapping.dest === 'new'}
                onChange={() => setDest('new')}
              />
              Create a new project
            </label>
            <label className={current ? '' : 'pim-disabled'}>
              <input
                type="radio"
                name="pim-dest"
                disabled={!current}
                checked={toCurrent}
                onChange={() => setDest('current')}
              />
              {current ? `Add to “${current.name}”` : 'Add to current project (none open)'}
            </label>
          </fieldset>
          {toCurrent ? (
            <p className="pim-note">
              {`Items are appended to a new group in ${current.name}. Existing columns can be reused below, so imported values land in the columns you already use.`}
            </p>
          ) : (
            <div className="pim-names">
              <label className="dlg-field">
                <span className="dlg-label">Project name</span>
                <input
                  type="text"
                  value={mapping.boardName}
                  onChange={(e) => setMapping((m) => ({ ...m, boardName: e.target.value }))}
                />
              </label>
              <label className="dlg-field">
                <span className="dlg-label">Group</span>
                <input
                  type="text"
                  value={mapping.groupTitle}
                  onChange={(e) => setMapping((m) => ({ ...m, groupTitle: e.target.value }))}
                />
              </label>
            </div>
          )}

          <div className="pim-table-wrap">
            <table className="pim-table">
              <thead>
                <tr>
                  <th scope="col">Value in the file</th>
                  <th scope="col">Has data</th>
                  <th scope="col">Example</th>
                  <th scope="col">Goes to</th>
                  <th scope="col">Column name</th>
                </tr>
              </thead>
              <tbody>
                <tr className="pim-row pim-fixed">
                  <th scope="row">
                    <span className="pim-label">Task name</span>
                    <span className="pim-hint">Always imported as the item name</span>
                  </th>
                  <td className="pim-count">{`${total} of ${total}`}</td>
                  <td className="pim-example">{plan.tasks[0]?.name ?? '—'}</td>
                  <td colSpan={2}>Item name · fixed</td>
                </tr>
                {importFields.map((f) => (
                  <FieldRow
                    key={f.key}
                    field={f}
                    choice={mapping.fields[f.key]}
                    count={summaries[f.key].count}
                    total={total}
                    examples={summaries[f.key].examples}
                    existing={existing}
                    onChange={(c) => setField(f.key, c)}
                  />
                ))}
              </tbody>
            </table>
          </div>

          <div className="pim-options">
            <label>
              <input
                type="checkbox"
                checked={mapping.makeParents}
                onChange={(e) => setMapping((m) => ({ ...m, makeParents: e.target.checked }))}
              />
              Rebuild the task hierarchy from outline levels
            </label>
            <label>
              <input
                type="checkbox"
                checked={mapping.makeLinks}
                onChange={(e) => setMapping((m) => ({ ...m, makeLinks: e.target.checked }))}
              />
              {`Recreate the ${links} dependency link${links === 1 ? '' : 's'}`}
            </label>
          </div>

          {problems.length ? (
            <ul className="pim-problems" role="alert">
              {problems.map((p) => (
                <li key={p}>{p}</li>
              ))}
            </ul>
          ) : null}

          <div className="dlg-actions">
            <button
              type="button"
              className="btn pim-reset"
              disabled={busy}
              onClick={() => setMapping(suggestMapping(plan, fileName))}
            >
              Reset to suggested
            </button>
            <button type="button" className="btn" disabled={busy} onClick={onCancel}>
              Cancel
            </button>
            <button
              type="button"
              className="btn btn-primary"
              disabled={busy || problems.length > 0}
              onClick={() => onRun(mapping)}
            >
              {busy ? 'Importing…' : `Import ${total} items · ${mapped} columns`}
            </button>
          </div>
        </div>
      </div>
    </ModalLayer>
  );
}
