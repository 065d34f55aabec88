// What the sidebar does to projects and folders: the new-project flow, rename, delete, moves,
// saving templates. Folders and favourites live in a small store shared with the sidebar.
import { create } from 'zustand';
import { NAME_LIMIT, NAME_TOO_LONG, useBoard } from '../../board/board';
import type { Board, BoardBundle, Id } from '../../board/types';
import { choice, confirm, newproj, prompt, type NewProject } from '../../ui/Dialog';
import { api, errorText } from '../../ipc/ipc';
import { is_signed_in } from '../../team-server/serverTransport';
import { list_workspaces, settle_current_workspace } from '../../team-server/workspaces';
import {
  FOLDER_COLOURS,
  curly,
  duplicateProjectText,
  nameTaken,
  newFolderId,
  pruneFavourites,
  readAssignments,
  readFavourites,
  readFolders,
  readFoldersOpen,
  toggleFavourite,
  writeAssignments,
  writeFavourites,
  writeFolders,
  writeFoldersOpen,
  type Assignments,
  type Folder,
} from './logic';
import { defaultSettingsFor } from '../../registry/registry';
import { withOpen } from '../../ui/navigation/openProject';
import { writeProjMeta } from '../../ui/navigation/projectMeta';
import { applyBuiltinTemplate, builtinProjectTemplates } from '../../views/templates/builtins';
import { loadTemplateGallery } from '../../views/templates/store';
import { forgetBoardDocuments } from '../../views/docs/docActions';

const st = () => useBoard.getState();
const say = (text: string) => st().say(text);

interface SidebarData {
  favourites: Id[];
  folders: Folder[];
  assign: Assignments;
  foldersOpen: Record<string, boolean>;
  reload(): void;
}

export const useSidebarData = create<SidebarData>()((set) => ({
  favourites: readFavourites(),
  folders: readFolders(),
  assign: readAssignments(),
  foldersOpen: readFoldersOpen(),
  reload: () =>
    set({
      favourites: readFavourites(),
      folders: readFolders(),
      assign: readAssignments(),
      foldersOpen: readFoldersOpen(),
    }),
}));

const data = () => useSidebarData.getState();

// ---- favourites

function storeFavourites(ids: Id[]): void {
  writeFavourites(ids);
  useSidebarData.setState({ favourites: ids });
  window.dispatchEvent(new CustomEvent('velora:favourites-changed', { detail: ids }));
}

export function toggleFavouriteOf(board: Pick<Board, 'id' | 'name'>): void {
  const was = data().favourites.includes(board.id);
  storeFavourites(toggleFavourite(data().favourites, board.id));
  say(
    was
      ? `${curly(board.name)} removed from Favourites`
      : `${curly(board.name)} added to Favourites`,
  );
}

export function pruneKnownFavourites(): void {
  const s = st();
  const next = pruneFavourites(data().favourites, [...s.boards, ...s.archivedBoards]);
  if (next.length !== data().favourites.length) storeFavourites(next);
}

// ---- folders

function storeFolders(folders: Folder[]): void {
  writeFolders(folders);
  useSidebarData.setState({ folders });
}

function storeAssign(assign: Assignments): void {
  writeAssignments(assign);
  useSidebarData.setState({ assign });
}

export function setFolderOpen(folderId: string, open: boolean): void {
  const next = { ...data().foldersOpen };
  if (open) delete next[folderId];
  else next[folderId] = false;
  writeFoldersOpen(next);
  useSidebarData.setState({ foldersOpen: next });
}

// Assigning a project opens its folder; null takes it back to the top level.
export function assignFolder(boardId: Id, folderId: string | null): void {
  const next = { ...data().assign };
  if (folderId) next[boardId] = folderId;
  else delete next[boardId];
  storeAssign(next);
  if (folderId) setFolderOpen(folderId, true);
}

async function askFolderColour(name: string): Promise<string | null> {
  const picked = await choice(
    'Folder colour',
    FOLDER_COLOURS.map((c) => ({ id: c.name, name: c.name, icon: c.color ? '■' : '□' })),
    { body: `Pick a colour for ${curly(name)}.` },
  );
  if (picked === null) return null;
  return FOLDER_COLOURS.find((c) => c.name === picked)?.color ?? '';
}

export async function newFolderFlow(): Promise<void> {
  const name = await prompt('New folder', 'New folder', {
    label: 'Folder name',
    confirmText: 'Create folder',
  });
  if (!name) return;
  const color = await askFolderColour(name);
  if (color === null) return;
  const folder: Folder = { id: newFolderId(), name };
  if (color) folder.color = color;
  storeFolders([...data().folders, folder]);
  say('Folder created');
}

export async function folderColourFlow(folder: Folder): Promise<void> {
  const color = await askFolderColour(folder.name);
  if (color === null) return;
  storeFolders(
    data().folders.map((f) => {
      if (f.id !== folder.id) return f;
      const next: Folder = { ...f };
      if (color) next.color = color;
      else delete next.color;
      return next;
    }),
  );
  say('Folder colour updated');
}

export async function renameFolderFlow(folder: Folder): Promise<void> {
  const name = await prompt('Rename folder', folder.name, { label: 'Folder name' });
  if (!name || name === folder.name) return;
  storeFolders(data().folders.map((f) => (f.id === folder.id ? { ...f, name } : f)));
}

export async function deleteFolderFlow(folder: Folder): Promise<void> {
  const ok = await confirm(`Delete folder ${curly(folder.name)}?`, {
    body: 'The folder is removed but the projects inside it are kept — they move back to Projects.',
    confirmText: 'Delete folder',
    danger: true,
  });
  if (!ok) return;
  storeFolders(data().folders.filter((f) => f.id !== folder.id));
  storeAssign(Object.fromEntries(Object.entries(data().assign).filter(([, f]) => f !== folder.id)));
  say('Folder deleted — projects kept');
}

export async function moveToFolderFlow(board: Pick<Board, 'id' | 'name'>): Promise<void> {
  const folders = data().folders;
  if (folders.length === 0) return say('No folders yet — use + Add folder first');
  const current = data().assign[board.id];
  const picked = await choice(`Move ${curly(board.name)} to folder`, [
    { id: '', name: 'No folder', icon: '↥', blurb: 'Show at the top level under Projects' },
    ...folders.map((f) => ({
      id: f.id,
      name: f.name,
      icon: '📁',
      blurb: f.id === current ? 'Currently here' : 'Move here',
    })),
  ]);
  if (picked === null) return;
  assignFolder(board.id, picked || null);
  say('Project moved');
}

// ---- refresh

// Signed in, the workspaces are read first (the current one kept while the user is still a
// member) and handed to the picker; signed out the board list is the whole refresh.
export async function refreshSidebar(): Promise<void> {
  if (is_signed_in()) {
    try {
      const list = await list_workspaces();
      settle_current_workspace(list);
      window.dispatchEvent(new CustomEvent('velora:workspaces-listed', { detail: list }));
    } catch {
      // the picker keeps the list it has
    }
  }
  await st().refreshBoards();
  const s = st();
  pruneKnownFavourites();
  if (s.boardId && ![...s.boards, ...s.archivedBoards].some((b) => b.id === s.boardId)) {
    s.setView('home');
    say('You no longer have access to that project.');
  }
}

// ---- projects

const NEW_PROJECT_CHOICES = [
  {
    id: 'blank',
    name: 'Blank board',
    icon: '📋',
    blurb: 'One group and three starter items, with the standard columns.',
    meta: 'Standard columns',
  },
  {
    id: 'default',
    name: 'Default project',
    icon: '🗂️',
    blurb: 'Three phases with status and priority columns and sample automations.',
  },
];

// The standard columns a blank board promises, in order.
export const STANDARD_COLUMNS: readonly [string, string][] = [
  ['Owner', 'people'],
  ['Status', 'status'],
  ['Priority', 'priority'],
  ['Due Date', 'date'],
];

// Fills a new board for "Blank board": one group, three items and the standard columns.
export async function applyBlankBoard(boardId: Id): Promise<void> {
  let columns: string[] = [];
  try {
    const b = (await api.getBoard(boardId)) as BoardBundle;
    for (const g of b.groups) await api.deleteGroup(g.id).catch(() => {});
    columns = b.columns.map((c) => c.title.toLowerCase());
  } catch {
    // a board that cannot be read is filled all the same
  }
  for (const [title, type] of STANDARD_COLUMNS) {
    if (columns.includes(title.toLowerCase())) continue;
    await api.createColumn(boardId, title, type, defaultSettingsFor(type)).catch(() => {});
  }
  try {
    const groupId = (await api.createGroup(boardId, 'Group 1')) as Id;
    for (const name of ['Item 1', 'Item 2', 'Item 3']) {
      await api.createItem(boardId, groupId, name).catch(() => {});
    }
  } catch {
    // every failure is ignored
  }
}

async function liveBoards(): Promise<Board[]> {
  try {
    const list = (await api.listBoards()) as Board[];
    return Array.isArray(list) ? list.filter((b) => !b.archived) : st().boards;
  } catch {
    return st().boards;
  }
}

// Project names take the item names' limit, counted in characters as the backend counts them.
const tooLong = (name: string) => [...name].length > NAME_LIMIT;

export async function newProjectFlow(folder?: string): Promise<void> {
  const boards = await liveBoards();
  const gallery = await loadTemplateGallery();
  let name = 'New Project';
  let answer: NewProject | null;
  for (;;) {
    answer = await newproj({
      templates: [...NEW_PROJECT_CHOICES, ...gallery.options],
      folders: data().folders.map((f) => ({ id: f.id, name: f.name })),
      space: 'Main',
      folder: folder ?? '',
      visibility: false,
      value: name,
    });
    if (!answer) return;
    name = answer.name;
    if (tooLong(answer.name)) {
      say(NAME_TOO_LONG);
      continue;
    }
    if (!nameTaken(boards, answer.name)) break;
    say(`${duplicateProjectText(answer.name)} — pick a different name`);
  }
  const picked = answer;
  const savedId = picked.template.startsWith('saved:') ? picked.template.slice(6) : null;
  const builtin = Object.hasOwn(builtinProjectTemplates, picked.template)
    ? builtinProjectTemplates[picked.template]
    : null;
  let id: Id;
  try {
    const scaffold = picked.template === 'default' || savedId !== null;
    id = (await api.createBoard(picked.name, '', 'project', scaffold, undefined, {
      description: picked.description,
      color: picked.color,
    })) as Id;
  } catch (e) {
    return say(`Could not create the project: ${errorText(e)}`);
  }
  writeProjMeta(id, { description: picked.description, color: picked.color, start: picked.start });
  if (picked.folder) assignFolder(id, picked.folder);
  let done = 'Created from Default project';
  try {
    if (picked.template === 'blank') {
      await applyBlankBoard(id);
      done = 'Blank board created';
    } else if (builtin) {
      await applyBuiltinTemplate(id, picked.template);
      done = `Created from ${builtin.label}`;
    } else if (savedId !== null) {
      done = `Created from ${gallery.saved.find((t) => t.id === savedId)?.name ?? 'template'}`;
      await api.applySavedTemplate(id, savedId, true);
    }
  } catch (e) {
    done = `Project created, but the template could not be applied: ${errorText(e)}`;
  }
  await st().refreshBoards();
  st().setView('table');
  await st().loadBoard(id);
  say(done);
}

export async function renameProjectFlow(board: Pick<Board, 'id' | 'name'>): Promise<void> {
  const name = await prompt('Rename board', board.name, { label: 'Board name' });
  if (!name || name === board.name) return;
  if (tooLong(name)) return say(NAME_TOO_LONG);
  if (nameTaken(st().boards, name, board.id)) return say(duplicateProjectText(name));
  try {
    await api.renameBoard(board.id, name);
  } catch (e) {
    return say(errorText(e));
  }
  await st().refreshBoards();
  if (st().boardId === board.id) await st().loadBoard(board.id);
}

export async function deleteProjectFlow(board: Pick<Board, 'id' | 'name'>): Promise<void> {
  const ok = await confirm(`Delete board “${board.name}”?`, {
    body: 'It moves to the recycling bin in Settings, where you can restore it for 30 days. After that it is destroyed for good.',
    confirmText: 'Delete board',
    danger: true,
  });
  if (!ok) return;
  try {
    await api.deleteBoard(board.id);
  } catch (e) {
    return say(errorText(e));
  }
  if (data().assign[board.id]) assignFolder(board.id, null);
  forgetBoardDocuments(board.id);
  await st().refreshBoards();
  const wasOpen = st().boardId === board.id;
  if (wasOpen || !st().boardId) {
    const next = st().boards[0];
    if (next) await st().loadBoard(next.id);
    else useBoard.setState({ boardId: null, bundle: null, openItem: null });
  }
  say('Board deleted');
}

export async function saveTemplateFlow(board: Pick<Board, 'id' | 'name'>): Promise<void> {
  await withOpen(board.id, async () => {
    const b = st().bundle;
    const name = await prompt('Save as template', `${b?.board.name ?? board.name} template`, {
      label: 'Template name',
      confirmText: 'Save template',
    });
    if (!name) return;
    const cols = b?.columns.length ?? 0;
    const groups = b?.groups.length ?? 0;
    const items = b?.items.filter((i) => !i.deleted_at).length ?? 0;
    const scope = await choice(
      'What should this template include?',
      [
        {
          id: 'structure',
          name: 'Structure only',
          icon: '🧱',
          blurb: 'Every column and group, with no rows. New projects start empty.',
          meta: `${cols} columns · ${groups} groups`,
        },
        {
          id: 'items',
          name: 'Structure and items',
          icon: '📋',
          blurb: 'Also copies every item, subitem and cell value exactly as they are now.',
          meta: `${cols} columns · ${groups} groups · ${items} items`,
        },
      ],
      { body: 'A template reproduces only what you save here — nothing else is added.' },
    );
    if (!scope) return;
    try {
      await st().saveAsTemplate(name, undefined, scope);
    } catch (e) {
      say(`Could not save template: ${errorText(e)}`);
    }
  });
}

export async function archiveProjectFlow(board: Pick<Board, 'id'>): Promise<void> {
  await st().archiveProject(board.id);
}
