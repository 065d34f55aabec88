// The column menu, the "Add column" menu and the section menu.

import { useState } from 'react';
import type { Column, Id } from '../board/types';
import { settingsOf } from './cellLogic';
import { type RegistryBoard, askText, useRegistryBoard } from './context';
import { FAINT } from './parts';
import { columnTypeOrder, columnTypes, defaultSettingsFor } from './columnTypes';
import { GROUP_COLOURS, nextAgg } from './settingsLogic';
import { MirrorPage } from './mirrorPage';
import { FormatPage, FormulaPage, LabelsPage, OptionsPage, StatusLinkPage } from './columnPages';
import { Caption, Entry, MenuFrame } from './menuFrame';
export { MenuFrame, placeMenu } from './menuFrame';

// ---- column menu

type Page = 'main' | 'labels' | 'options' | 'format' | 'status' | 'formula' | 'mirror';

export function ColumnMenu(props: { column: Column; x: number; y: number; onClose: () => void }) {
  const board = useRegistryBoard();
  const [page, setPage] = useState<Page>('main');
  const col = board.bundle?.columns.find((c) => c.id === props.column.id) ?? props.column;
  const settings = settingsOf(col);
  const save = (next: Record<string, unknown>) => board.setColumnSettings?.(col.id, next);
  const width = page === 'main' ? 244 : page === 'mirror' ? 372 : 288;
  const back = (
    <Entry bold onClick={() => setPage('main')}>
      ‹ Back
    </Entry>
  );
  return (
    <MenuFrame x={props.x} y={props.y} width={width} onClose={props.onClose}>
      {page === 'main' && (
        <MainPage col={col} board={board} onPage={setPage} onClose={props.onClose} />
      )}
      {page === 'labels' && (
        <>
          {back}
          <LabelsPage settings={settings} save={save} />
        </>
      )}
      {page === 'options' && (
        <>
          {back}
          <OptionsPage settings={settings} save={save} />
        </>
      )}
      {page === 'format' && (
        <>
          {back}
          <FormatPage settings={settings} save={save} />
        </>
      )}
      {page === 'status' && (
        <>
          {back}
          <StatusLinkPage settings={settings} save={save} columns={board.bundle?.columns ?? []} />
        </>
      )}
      {page === 'formula' && (
        <>
          {back}
          <FormulaPage col={col} save={save} columns={board.bundle?.columns ?? []} />
        </>
      )}
      {page === 'mirror' && (
        <>
          {back}
          <MirrorPage col={col} />
        </>
      )}
    </MenuFrame>
  );
}

function MainPage(props: {
  col: Column;
  board: RegistryBoard;
  onPage: (p: Page) => void;
  onClose: () => void;
}) {
  const { col, board } = props;
  const [title, setTitle] = useState(col.title);
  const settings = settingsOf(col);
  const rename = () => {
    const t = title.trim();
    if (t !== '' && t !== col.title) board.renameColumn?.(col.id, t);
  };
  const type = col.type;
  const pages: [Page, string, string][] = [];
  if (type === 'status' || type === 'priority')
    pages.push(['labels', '🎨', 'Edit labels & colours']);
  if (type === 'dropdown') pages.push(['options', '📋', 'Edit options']);
  if (type === 'formula') pages.push(['formula', '🧮', 'Edit formula']);
  if (type === 'number' || type === 'formula') pages.push(['format', '🔢', 'Unit & format']);
  if (type === 'date') pages.push(['status', '🚦', 'Link to status']);
  if (type === 'mirror') pages.push(['mirror', '🔗', 'Auto-match to a project']);
  return (
    <>
      <div style={{ fontWeight: 700, padding: 4 }}>{columnTypes[type]?.label ?? type}</div>
      <input
        aria-label="Column title"
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onBlur={rename}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          if (title.trim() !== '') rename();
          props.onClose();
        }}
        style={{ width: '100%' }}
      />
      {pages.map(([p, icon, text]) => (
        <Entry key={p} icon={icon} onClick={() => props.onPage(p)}>
          {text}
        </Entry>
      ))}
      <Entry
        icon="↔"
        onClick={() => {
          board.setColumnWidth?.(col.id, 160);
          props.onClose();
        }}
      >
        Reset width
      </Entry>
      <Entry icon="📊" onClick={() => board.setColumnSettings?.(col.id, nextAgg(settings))}>
        Summary: {typeof settings.agg === 'string' ? settings.agg : 'auto'}
      </Entry>
      <Entry
        icon="🗑"
        danger
        onClick={() => {
          props.onClose();
          board.removeColumn?.(col.id);
        }}
      >
        Delete column
      </Entry>
    </>
  );
}

// ---- add column

export function AddColumnMenu(props: { x: number; y: number; onClose: () => void }) {
  const board = useRegistryBoard();
  const [search, setSearch] = useState('');
  const q = search.trim().toLowerCase();
  const types = columnTypeOrder.filter((k) => columnTypes[k].label.toLowerCase().includes(q));
  return (
    <MenuFrame x={props.x} y={props.y} width={296} onClose={props.onClose}>
      <div style={{ fontWeight: 700, padding: 4 }}>Add column</div>
      <input
        autoFocus
        placeholder="Search column types…"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
        style={{ width: '100%' }}
      />
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 4 }}>
        {types.map((k) => (
          <button
            key={k}
            type="button"
            className="vx-popup-row vx-add-type"
            onClick={() => {
              board.addColumn?.(columnTypes[k].label, k, defaultSettingsFor(k));
              props.onClose();
            }}
          >
            {columnTypes[k].icon} {columnTypes[k].label}
          </button>
        ))}
      </div>
      {types.length === 0 && <div style={FAINT}>No match</div>}
    </MenuFrame>
  );
}

// ---- section menu

export function SectionMenu(props: {
  groupId: Id;
  x: number;
  y: number;
  itemIds: readonly Id[];
  allSelected: boolean;
  onClose: () => void;
}) {
  const board = useRegistryBoard();
  const groups = [...(board.bundle?.groups ?? [])].sort((a, b) => a.pos - b.pos);
  const index = groups.findIndex((g) => g.id === props.groupId);
  const group = groups[index];
  if (!group) return null;
  const selected = board.selected ?? new Set<Id>();
  const anySelected = props.itemIds.some((id) => selected.has(id));
  const tracking = board.tracking;
  const close = props.onClose;

  const rename = async () => {
    close();
    const name = await askText(board, 'Rename section', group.title, { confirmText: 'Rename' });
    const t = name?.trim() ?? '';
    if (t !== '') board.renameGroup?.(group.id, t);
  };
  const addBelow = async () => {
    close();
    const before = groups[index + 1]?.id ?? null;
    const known = new Set(groups.map((g) => g.id));
    const created = await board.addGroup?.('New section');
    // The new section lands at the end; move it to just after this one.
    const newId =
      typeof created === 'string'
        ? created
        : board.bundle?.groups.find((g) => !known.has(g.id))?.id;
    if (before && newId) board.reorderGroup?.(newId, before);
  };
  const remove = async () => {
    close();
    const n = props.itemIds.length;
    const title =
      n === 0
        ? `Delete “${group.title}”?`
        : `Delete “${group.title}” and its ${n} ${n === 1 ? 'item' : 'items'}?`;
    const ok = board.confirm
      ? await board.confirm(title, {
          body: 'Its items go to the project recycle bin.',
          confirmText: 'Delete section',
          danger: true,
        })
      : (globalThis.confirm?.(title) ?? false);
    if (ok) board.removeGroup?.(group.id);
  };
  const setSelection = (on: boolean) => {
    for (const id of props.itemIds) if (selected.has(id) !== on) board.toggleSelect?.(id);
    close();
  };

  return (
    <MenuFrame x={props.x} y={props.y} width={248} onClose={close}>
      <Entry icon="✎" onClick={() => void rename()}>
        Rename section
      </Entry>
      <Entry icon={group.collapsed ? '▸' : '▾'} onClick={() => board.toggleGroup?.(group.id)}>
        {group.collapsed ? 'Expand section' : 'Collapse section'}
      </Entry>
      <Entry icon="＋" onClick={() => board.addItem?.(group.id, 'New item')}>
        Add item
      </Entry>
      <Entry icon="⤓" onClick={() => void addBelow()}>
        Add section below
      </Entry>
      <Caption>Selection</Caption>
      <Entry
        icon="☑"
        disabled={props.itemIds.length === 0 || props.allSelected}
        onClick={() => setSelection(true)}
      >
        Select all ({props.itemIds.length})
      </Entry>
      <Entry icon="☐" disabled={!anySelected} onClick={() => setSelection(false)}>
        Clear selection
      </Entry>
      <Caption>Progress meter</Caption>
      <Entry
        icon={tracking?.isGroupShown(group.id) === false ? '☐' : '☑'}
        onClick={() => tracking?.toggleGroup(group.id)}
      >
        Show meter for this section
      </Entry>
      <div style={{ ...FAINT, fontSize: 11, padding: 4 }}>
        {tracking?.mode === 'off'
          ? 'Project tracking is off — turn it on beside the project name.'
          : tracking?.source
            ? `Measured by ${tracking.source.colTitle} = ${tracking.source.doneText}, chosen beside the project name.`
            : 'No Status column chosen yet — pick one beside the project name.'}
      </div>
      <Caption>Section colour</Caption>
      <div
        role="group"
        aria-label="Section colour"
        style={{ display: 'flex', flexWrap: 'wrap', gap: 3, padding: 4 }}
      >
        {GROUP_COLOURS.map((c) => (
          <button
            key={c}
            type="button"
            aria-label={c}
            aria-pressed={group.color === c}
            onClick={() => board.recolorGroup?.(group.id, c)}
            style={{
              width: 18,
              height: 18,
              background: c,
              border: group.color === c ? '2px solid currentColor' : 'none',
              borderRadius: 3,
            }}
          />
        ))}
      </div>
      <Entry icon="🗑" danger onClick={() => void remove()}>
        Delete section
      </Entry>
    </MenuFrame>
  );
}
