// The fields of one "then" step, by its type.
import { useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import type { BoardBundle, Column, Group } from '../../board/types';
import { api } from '../../ipc/ipc';
import { ValueEditor } from './ValueEditor';
import { defaultValueFor, findColumn, isSettable, type Action } from './vocabulary';

const text = (v: unknown) => (typeof v === 'string' ? v : '');

export function Field(props: { label: string; children: React.ReactNode }) {
  return (
    <label className="dlg-field au-field">
      <span className="dlg-label">{props.label}</span>
      {props.children}
    </label>
  );
}

export const Hint = (props: { children: React.ReactNode }) => (
  <p className="au-hint">{props.children}</p>
);

/** A menu of column titles; a stored reference by id shows as that column. */
export function ColumnMenu(props: {
  columns: readonly Column[];
  all: readonly Column[];
  value: unknown;
  placeholder: string;
  label: (c: Column) => string;
  extra?: Column;
  extraLabel?: string;
  ariaLabel?: string;
  onChange: (title: string) => void;
}) {
  const current = findColumn(props.all, props.value)?.title ?? '';
  return (
    <select
      aria-label={props.ariaLabel}
      value={current}
      onChange={(e) => props.onChange(e.target.value)}
    >
      <option value="" disabled>
        {props.placeholder}
      </option>
      {props.columns.map((c) => (
        <option key={c.id} value={c.title}>
          {props.label(c)}
        </option>
      ))}
      {props.extra ? <option value={props.extra.title}>{props.extraLabel}</option> : null}
    </select>
  );
}

function SubitemNames(props: { names: unknown; onChange: (names: string[]) => void }) {
  const [raw, setRaw] = useState(() =>
    Array.isArray(props.names) ? props.names.filter((n) => typeof n === 'string').join('\n') : '',
  );
  return (
    <textarea
      rows={3}
      value={raw}
      onChange={(e) => {
        setRaw(e.target.value);
        props.onChange(
          e.target.value
            .split('\n')
            .map((l) => l.trim())
            .filter(Boolean),
        );
      }}
    />
  );
}

type Loaded = 'loading' | 'failed' | Group[];

function MoveToBoardFields(props: { step: Action; onChange: (a: Action) => void }) {
  const { step, onChange } = props;
  const boardId = useBoard((s) => s.boardId);
  const boards = useBoard((s) => s.boards).filter((b) => b.id !== boardId && !b.archived);
  const target = text(step.board);
  const [loaded, setLoaded] = useState<{ board: string; groups: Loaded } | null>(null);

  useEffect(() => {
    if (!target) return;
    let live = true;
    api.getBoard(target).then(
      (b) => live && setLoaded({ board: target, groups: (b as BoardBundle).groups ?? [] }),
      () => live && setLoaded({ board: target, groups: 'failed' }),
    );
    return () => {
      live = false;
    };
  }, [target]);

  if (boards.length === 0 && !target) {
    return <Hint>There is no other project to move items into yet.</Hint>;
  }
  const groups = loaded?.board === target ? loaded.groups : 'loading';
  return (
    <>
      <Field label="Which project should it move to?">
        <select
          value={target}
          onChange={(e) => {
            const b = boards.find((x) => x.id === e.target.value);
            if (b) onChange({ type: 'move_to_board', board: b.id, boardName: b.name, group: '' });
          }}
        >
          <option value="" disabled>
            Choose a project…
          </option>
          {boards.map((b) => (
            <option key={b.id} value={b.id}>
              {(b.icon || '📋') + ' ' + b.name}
            </option>
          ))}
          {target && !boards.some((b) => b.id === target) ? (
            <option value={target}>{text(step.boardName) || target}</option>
          ) : null}
        </select>
      </Field>
      {target && groups === 'loading' ? <Hint>Loading that project’s groups…</Hint> : null}
      {target && groups === 'failed' ? (
        <Hint>Could not read that project’s groups. The item will go into its first group.</Hint>
      ) : null}
      {target && Array.isArray(groups) ? (
        <Field label="Which group in that project?">
          <select
            value={text(step.group)}
            onChange={(e) => onChange({ ...step, group: e.target.value })}
          >
            <option value="">First group in that project</option>
            {groups
              .slice()
              .sort((a, b) => a.pos - b.pos)
              .map((g) => (
                <option key={g.id} value={g.title}>
                  {g.title}
                </option>
              ))}
          </select>
        </Field>
      ) : null}
      <Hint>
        Values are kept only where that project has a column with the same name and type — anything
        else is dropped. Dependency links on the item are removed, because a link cannot span two
        projects. Subitems move with their parent.
      </Hint>
    </>
  );
}

const Code = (props: { children: string }) => <code className="au-code">{props.children}</code>;

export function StepFields(props: {
  step: Action;
  bundle: BoardBundle;
  signedIn: boolean;
  onChange: (a: Action) => void;
}) {
  const { step, bundle, onChange } = props;
  const columns = bundle.columns.slice().sort((a, b) => a.pos - b.pos);
  const settable = columns.filter(isSettable);
  const col = findColumn(columns, step.column);

  switch (step.type) {
    case 'set_column':
    case 'clear_column':
      return (
        <>
          <Field label="Which column should change?">
            <ColumnMenu
              columns={settable}
              all={columns}
              value={step.column}
              placeholder="Choose a column…"
              label={(c) => `${c.title} — ${c.type}`}
              extra={col && !isSettable(col) ? col : undefined}
              extraLabel={col ? `${col.title} (cannot be set by an automation)` : undefined}
              onChange={(title) => {
                const next = findColumn(columns, title);
                onChange(
                  step.type === 'set_column'
                    ? { ...step, column: title, value: defaultValueFor(next) }
                    : { ...step, column: title },
                );
              }}
            />
          </Field>
          {step.type === 'set_column' ? (
            <Field label="What should it be set to?">
              <ValueEditor
                col={col}
                people={bundle.people}
                value={step.value}
                onChange={(value) => onChange({ ...step, value })}
              />
            </Field>
          ) : null}
        </>
      );
    case 'move_to_group': {
      // A stored rule may name a group that was renamed or deleted since.
      const missing = text(step.group) !== '' && !bundle.groups.some((g) => g.title === step.group);
      return (
        <>
          <Field label="Move it into which group?">
            <select
              value={text(step.group)}
              onChange={(e) => onChange({ ...step, group: e.target.value })}
            >
              <option value="" disabled>
                Choose a group…
              </option>
              {bundle.groups
                .slice()
                .sort((a, b) => a.pos - b.pos)
                .map((g) => (
                  <option key={g.id} value={g.title}>
                    {g.title}
                  </option>
                ))}
              {missing ? (
                <option value={text(step.group)} disabled>
                  “{text(step.group)}” (not on this board)
                </option>
              ) : null}
            </select>
          </Field>
          {missing ? (
            <Hint>
              This board has no group called “{text(step.group)}”, so the rule moves nothing. Pick
              one of its groups.
            </Hint>
          ) : null}
        </>
      );
    }
    case 'create_group':
      return (
        <>
          <Field label="What should the new group be called?">
            <input
              type="text"
              placeholder="e.g. Done, or Week of {name}"
              value={text(step.group)}
              onChange={(e) => onChange({ ...step, group: e.target.value })}
            />
          </Field>
          <Hint>
            If a group with this name already exists it is reused, so the rule will not create
            duplicates every time it runs. <Code>{'{name}'}</Code> is replaced with the item’s name.
          </Hint>
          <label className="au-check">
            <input
              type="checkbox"
              checked={step.move_item !== false}
              onChange={(e) => onChange({ ...step, move_item: e.target.checked })}
            />
            Also move the item into that group
          </label>
          <Hint>Untick to only create the group and leave the item where it is.</Hint>
        </>
      );
    case 'move_to_board':
      return <MoveToBoardFields step={step} onChange={onChange} />;
    case 'assign': {
      const peopleCols = columns.filter((c) => c.type === 'people');
      const person = text(step.person);
      // Signed out there is nobody called "me" to look up, so it is no choice there.
      const offerMe = props.signedIn || person === 'me';
      return (
        <>
          {peopleCols.length === 0 ? (
            <Hint>This board has no People column yet — add one first.</Hint>
          ) : (
            <Field label="Which People column should be filled?">
              <ColumnMenu
                columns={peopleCols}
                all={columns}
                value={step.column}
                placeholder="Choose a People column…"
                label={(c) => c.title}
                onChange={(title) => onChange({ ...step, column: title })}
              />
            </Field>
          )}
          <Field label="Who goes in it?">
            <select value={person} onChange={(e) => onChange({ ...step, person: e.target.value })}>
              <option value="" disabled>
                Choose a person…
              </option>
              {offerMe ? <option value="me">Me (whoever is using this computer)</option> : null}
              {bundle.people.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
            </select>
          </Field>
          <Hint>This only fills the cell. No message is sent to anyone.</Hint>
        </>
      );
    }
    case 'add_update':
      return (
        <>
          <Field label="What should the update say?">
            <input
              type="text"
              value={text(step.text)}
              onChange={(e) => onChange({ ...step, text: e.target.value })}
            />
          </Field>
          <Hint>
            Type <Code>{'{name}'}</Code> to drop the item’s name in. You can also use{' '}
            <Code>{'{project}'}</Code> and <Code>{'{owner}'}</Code>.
          </Hint>
          <label className="au-check">
            <input
              type="checkbox"
              checked={step.tag_owner !== false}
              onChange={(e) => onChange({ ...step, tag_owner: e.target.checked })}
            />
            Tag and notify the item’s owner
          </label>
        </>
      );
    case 'create_item':
      return (
        <>
          <Field label="Name for the new item">
            <input
              type="text"
              value={text(step.name)}
              onChange={(e) => onChange({ ...step, name: e.target.value })}
            />
          </Field>
          <Hint>
            Goes into the first group on this board. <Code>{'{name}'}</Code> becomes the triggering
            item’s name.
          </Hint>
        </>
      );
    case 'create_subitems':
      return (
        <>
          <Field label="Subitem names, one per line">
            <SubitemNames names={step.names} onChange={(names) => onChange({ ...step, names })} />
          </Field>
          <Hint>One subitem per line, created in this order underneath the item.</Hint>
        </>
      );
    case 'archive':
      return (
        <Hint>
          Nothing to configure. The item is hidden from the board but kept in the database.
        </Hint>
      );
    default:
      return null;
  }
}
