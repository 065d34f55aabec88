// The left column: brand, main navigation, favourites and the projects in their folders, with
// the project, folder and add menus. Signed out there is no workspace picker and no badges.
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { useBoard } from '../board/board';
import type { Board, Id } from '../board/types';
import {
  archiveProjectFlow,
  assignFolder,
  deleteFolderFlow,
  deleteProjectFlow,
  folderColourFlow,
  moveToFolderFlow,
  newFolderFlow,
  newProjectFlow,
  pruneKnownFavourites,
  renameFolderFlow,
  renameProjectFlow,
  saveTemplateFlow,
  setFolderOpen,
  toggleFavouriteOf,
  useSidebarData,
} from './sidebar/actions';
import { openProject, withShownBoard } from '../ui/navigation/openProject';
import { exportExcelFlow, exportPlanFlow, importPlanFlow } from '../portability/flows';
import { PlanImportHost } from '../portability/PlanImportHost';
import { exportProjectFlow, importProjectFlow } from '../views/backup/projectFile';
import {
  arrangeProjects,
  avatarLetter,
  folderIconColour,
  projectAvatarColor,
  readFlag,
  readSections,
  writeFlag,
  writeSections,
  type Folder,
} from './sidebar/logic';
import { placeAddMenu, placeMenu, pointUnder, type Pt } from '../ui/menuPlacement';
import { readProjMeta } from '../ui/navigation/projectMeta';
import { PopupMenu, type MenuEntry } from '../ui/Menu';
import './sidebar/sidebar.css';
import { Glyph, Icon } from '../ui/Icon';
import { isAppLevel, resolveViewKey } from '../ui/navigation/viewKeys';
import { useNarrow, useRefreshLoop } from './sidebar/hooks';
import { exportReportFlow } from '../views/report/flow';
import { SidebarBrand } from './SidebarBrand';

// The connection page and the person's own account, until the user menu holds them.
const TEAM_PAGES = [
  { key: 'teamserver', label: 'Team server', icon: 'globe', tip: 'Connect to your team server' },
  {
    key: 'account',
    label: 'My account',
    icon: 'user',
    tip: 'Name, job title, picture, password and devices',
  },
] as const;

export const NAV: { key: string; label: string; icon: string; tip: string }[] = [
  {
    key: 'home',
    label: 'Home',
    icon: '🏠',
    tip: 'Home — your dashboard across every project you own',
  },
  { key: 'announcements', label: 'Announcements', icon: '📣', tip: 'Company announcements' },
  {
    key: 'forum',
    label: 'Forum',
    icon: '💬',
    tip: 'Company forum — threads, questions and notices',
  },
  { key: 'jobs', label: 'Jobs', icon: '💼', tip: 'Jobs: browse roles, apply or post a job' },
  { key: 'chat', label: 'Chat', icon: '🗨', tip: 'Chat — direct messages and group chats' },
  { key: 'friends', label: 'Connections', icon: '🤝', tip: 'Colleagues you have added' },
  { key: 'portfolio', label: 'Programmes', icon: '🗂', tip: 'Programmes — groups of projects' },
  { key: 'mywork', label: 'My work', icon: '✅', tip: 'Everything assigned to you' },
  { key: 'mycalendar', label: 'Calendar', icon: '📅', tip: 'Your tasks and company events' },
  { key: 'notes', label: 'Notes', icon: '📝', tip: 'Notes — pin, colour and set reminders' },
  { key: 'tasks', label: 'Tasks', icon: '📌', tip: 'Send tasks to yourself or a team member' },
];

const BOARD_DRAG = 'velora/board';

type Menu =
  | { kind: 'project'; board: Board; pt: Pt }
  | { kind: 'folder'; folder: Folder; pt: Pt }
  | { kind: 'add'; x: number; y: number; maxHeight: number };

const win = () => ({ width: window.innerWidth, height: window.innerHeight });

function ProjectAvatar({ board }: { board: Board }) {
  // The colour chosen when the project was made wins over the backend's default.
  const chosen = readProjMeta()[board.id]?.color;
  const colour = projectAvatarColor(chosen ? { ...board, color: chosen } : board);
  return (
    <span className="sb-avatar" style={{ background: colour }} aria-hidden>
      {avatarLetter(board.name)}
    </span>
  );
}

export function Sidebar({ onAppearance }: { onAppearance?: () => void }) {
  const boards = useBoard((s) => s.boards);
  const archived = useBoard((s) => s.archivedBoards);
  const view = useBoard((s) => s.view);
  // A project is marked only while it is on screen: Home and the other pages keep the last
  // board loaded without showing it.
  const shownBoard = useBoard((s) => {
    const key = resolveViewKey(s.view);
    return s.bundle !== null && (!isAppLevel(key) || key === 'audit') ? s.boardId : null;
  });
  const { favourites, folders, assign, foldersOpen } = useSidebarData();
  const [collapsed, setCollapsed] = useState(() => readFlag('velora.sb') === '1');
  const [sections, setSections] = useState(readSections);
  const [favOpen, setFavOpen] = useState(() => readFlag('velora.fav-open') !== '0');
  const [menu, setMenu] = useState<Menu | null>(null);
  const [dragging, setDragging] = useState(false);
  const [overFolder, setOverFolder] = useState<string | null>(null);
  const [overlayOpen, setOverlayOpen] = useState(false);
  const narrow = useNarrow();
  const addRef = useRef<HTMLButtonElement>(null);

  useRefreshLoop();

  // The full board list is known once either list has rows: drop favourites that are gone.
  useEffect(() => {
    if (boards.length + archived.length > 0) pruneKnownFavourites();
  }, [boards, archived]);

  const openMenuFor = useCallback((id: Id, pt: Pt) => {
    const s = useBoard.getState();
    const board = [...s.boards, ...s.archivedBoards].find((b) => b.id === id);
    if (board) setMenu({ kind: 'project', board, pt });
  }, []);

  useEffect(() => {
    const onToggle = () =>
      setCollapsed((c) => {
        writeFlag('velora.sb', c ? '0' : '1');
        return !c;
      });
    const onNew = () => void newProjectFlow();
    const onProjMenu = (e: Event) => {
      const d = (e as CustomEvent).detail as { id?: Id; pt?: Pt } | null;
      if (d?.id) openMenuFor(d.id, d.pt ?? { x: 200, y: 80 });
    };
    const onFav = () => useSidebarData.getState().reload();
    window.addEventListener('velora:toggle-sidebar', onToggle);
    window.addEventListener('velora:new-project', onNew);
    window.addEventListener('velora:proj-menu', onProjMenu);
    window.addEventListener('velora:favourites-changed', onFav);
    return () => {
      window.removeEventListener('velora:toggle-sidebar', onToggle);
      window.removeEventListener('velora:new-project', onNew);
      window.removeEventListener('velora:proj-menu', onProjMenu);
      window.removeEventListener('velora:favourites-changed', onFav);
    };
  }, [openMenuFor]);

  const closeMenu = useCallback(() => setMenu(null), []);
  const closeOverlay = () => setOverlayOpen(false);

  const known = useMemo(
    () => new Map([...boards, ...archived].map((b) => [b.id, b])),
    [boards, archived],
  );
  const favBoards = favourites.map((id) => known.get(id)).filter((b): b is Board => !!b);
  const { byFolder, unfiled } = arrangeProjects(boards, folders, assign);
  const projectsOpen = sections.projects !== false;

  const toggleSection = (key: string) => {
    const next = { ...sections, [key]: sections[key] === false };
    writeSections(next);
    setSections(next);
  };

  const toggleCollapse = () => window.dispatchEvent(new CustomEvent('velora:toggle-sidebar'));

  const go = (key: string) => {
    useBoard.getState().setView(key);
    closeOverlay();
  };

  const open = (id: Id) => {
    closeOverlay();
    void openProject(id);
  };

  const dropOn = (folderId: string | null) => (e: DragEvent) => {
    const id = e.dataTransfer.getData(BOARD_DRAG);
    setOverFolder(null);
    setDragging(false);
    if (!id) return;
    e.preventDefault();
    if (folderId) {
      assignFolder(id, folderId);
      useBoard.getState().say('Project moved');
    } else if (useSidebarData.getState().assign[id]) {
      assignFolder(id, null);
      useBoard.getState().say('Removed from folder');
    }
  };

  const allowDrop = (folderId: string | null) => (e: DragEvent) => {
    if (!Array.from(e.dataTransfer.types).includes(BOARD_DRAG)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'move';
    if (folderId !== overFolder) setOverFolder(folderId);
  };

  const projectRow = (b: Board) => (
    <div
      key={b.id}
      className={b.id === shownBoard ? 'sb-project active' : 'sb-project'}
      data-board-id={b.id}
      title={`${b.name} — right-click to rename, export and more`}
      draggable
      onDragStart={(e) => {
        e.dataTransfer.setData(BOARD_DRAG, b.id);
        e.dataTransfer.effectAllowed = 'move';
        setDragging(true);
      }}
      onDragEnd={() => {
        setDragging(false);
        setOverFolder(null);
      }}
      onClick={() => open(b.id)}
      onContextMenu={(e) => {
        e.preventDefault();
        setMenu({ kind: 'project', board: b, pt: { x: e.clientX, y: e.clientY } });
      }}
      data-ctx
    >
      <ProjectAvatar board={b} />
      {collapsed ? null : (
        <>
          <span className="sb-project-name">{b.name}</span>
          {favourites.includes(b.id) ? (
            <span className="sb-star" aria-label="Favourite">
              <Icon name="star" size={12} />
            </span>
          ) : null}
          <button
            type="button"
            className="sb-more"
            aria-label={`More actions for ${b.name}`}
            onClick={(e) => {
              e.stopPropagation();
              const r = e.currentTarget.getBoundingClientRect();
              setMenu({ kind: 'project', board: b, pt: pointUnder(r) });
            }}
          >
            <Icon name="more" />
          </button>
        </>
      )}
    </div>
  );

  const projectEntries = (b: Board): MenuEntry[] => {
    const fav = favourites.includes(b.id);
    return [
      {
        icon: fav ? '☆' : '★',
        label: fav ? 'Remove from Favourites' : 'Add to Favourites',
        hint: 'Pin it to the top of the sidebar',
        run: () => toggleFavouriteOf(b),
      },
      {
        icon: '✎',
        label: 'Rename',
        hint: 'Change the project name',
        run: () => void renameProjectFlow(b),
      },
      {
        icon: '📁',
        label: 'Move to folder',
        hint: 'Group it with related projects',
        run: () => void moveToFolderFlow(b),
      },
      {
        icon: '📊',
        label: 'Export to PDF',
        hint: 'Report with cover, timeline, RAID and more',
        run: () => void exportReportFlow(b, openProject),
      },
      {
        icon: '📊',
        label: 'Export to Excel',
        hint: 'Every group and column as a spreadsheet',
        run: () => void withShownBoard(b.id, exportExcelFlow),
      },
      {
        icon: '🗓',
        label: 'Export to MS Project',
        hint: 'MSPDI .xml for Project or ProjectLibre',
        run: () => void withShownBoard(b.id, exportPlanFlow),
      },
      {
        icon: '📦',
        label: 'Export project file',
        hint: 'Full backup as an .velora file',
        run: () => void exportProjectFlow(b),
      },
      {
        icon: '🧩',
        label: 'Save as template',
        hint: 'Reuse this structure for new projects',
        run: () => void saveTemplateFlow(b),
      },
      {
        icon: '🗄',
        label: 'Archive',
        hint: 'Hide it without deleting anything',
        run: () => void archiveProjectFlow(b),
      },
      {
        icon: '🗑',
        label: 'Delete',
        hint: 'Send the project to the recycle bin',
        danger: true,
        run: () => void deleteProjectFlow(b),
      },
    ];
  };

  const folderEntries = (f: Folder): MenuEntry[] => [
    {
      icon: '＋',
      label: 'New project in this folder',
      hint: `Starts inside “${f.name}”`,
      run: () => void newProjectFlow(f.id),
    },
    {
      icon: '🎨',
      label: 'Folder colour',
      hint: 'Colour-code this folder',
      run: () => void folderColourFlow(f),
    },
    { icon: '✎', label: 'Rename folder', run: () => void renameFolderFlow(f) },
    {
      icon: '🗑',
      label: 'Delete folder',
      hint: 'Projects inside move back to the top level',
      danger: true,
      run: () => void deleteFolderFlow(f),
    },
  ];

  const addEntries: MenuEntry[] = [
    {
      icon: '📋',
      label: 'New project',
      hint: 'Start a board, blank or from a template',
      run: () => void newProjectFlow(),
    },
    {
      icon: '📁',
      label: 'New folder',
      hint: 'Group projects together in the sidebar',
      run: () => void newFolderFlow(),
    },
    {
      icon: '⬆',
      label: 'Import project',
      hint: 'Restore a project from an .velora file',
      run: () => void importProjectFlow(),
    },
    {
      icon: '📊',
      label: 'Import MS Project',
      hint: 'Read an MSPDI .xml plan from Project or ProjectLibre',
      run: () => void importPlanFlow(),
    },
  ];

  let menuEl = null;
  if (menu?.kind === 'project' || menu?.kind === 'folder') {
    const [title, entries] =
      menu.kind === 'project'
        ? [menu.board.name, projectEntries(menu.board)]
        : [menu.folder.name, folderEntries(menu.folder)];
    const at = placeMenu(menu.pt, entries.length, win());
    menuEl = (
      <PopupMenu
        title={title}
        entries={entries}
        style={{ left: at.x, top: at.y }}
        onClose={closeMenu}
      />
    );
  } else if (menu?.kind === 'add') {
    menuEl = (
      <PopupMenu
        title="Add to workspace"
        entries={addEntries}
        className="sb-add-menu"
        style={{ left: menu.x, top: menu.y, maxHeight: menu.maxHeight }}
        onClose={closeMenu}
      />
    );
  }

  const cls = ['sidebar', collapsed && !narrow ? 'collapsed' : '', narrow ? 'narrow' : '']
    .concat(narrow && overlayOpen ? ['overlay-open'] : [])
    .filter(Boolean)
    .join(' ');

  return (
    <>
      {narrow ? (
        <button
          type="button"
          className="sb-hamburger"
          aria-label="Open sidebar"
          onClick={() => setOverlayOpen(true)}
        >
          <Icon name="menu" />
        </button>
      ) : null}
      {narrow && overlayOpen ? <div className="sb-dim" onClick={closeOverlay} /> : null}
      <nav className={cls} aria-label="Sidebar">
        <div className="sb-brand">
          <SidebarBrand collapsed={collapsed && !narrow} />
          <button
            type="button"
            className="sb-collapse"
            title={collapsed ? 'Expand sidebar (Ctrl+B)' : 'Collapse sidebar (Ctrl+B)'}
            aria-label={collapsed ? 'Expand sidebar (Ctrl+B)' : 'Collapse sidebar (Ctrl+B)'}
            onClick={narrow ? closeOverlay : toggleCollapse}
          >
            <Icon name={collapsed ? 'caretRight' : 'arrowLeft'} />
          </button>
        </div>

        <ul className="sb-nav">
          {NAV.map((n) => (
            <li key={n.key}>
              <NavButton
                page={n}
                active={view === n.key}
                collapsed={collapsed}
                onClick={() => go(n.key)}
              />
            </li>
          ))}
        </ul>

        {favBoards.length > 0 ? (
          <section className="sb-section sb-favourites">
            <button
              type="button"
              className="sb-heading"
              aria-expanded={favOpen}
              onClick={() => {
                writeFlag('velora.fav-open', favOpen ? '0' : '1');
                setFavOpen(!favOpen);
              }}
            >
              {collapsed ? <Icon name="star" /> : 'Favourites'}
            </button>
            {favOpen ? favBoards.map(projectRow) : null}
          </section>
        ) : collapsed ? null : (
          <section className="sb-section sb-favourites">
            <div className="sb-heading static">Favourites</div>
            <div className="sb-empty">Star a project to pin it here</div>
          </section>
        )}

        <section className="sb-section sb-projects">
          <div className="sb-heading-row">
            <button
              type="button"
              className="sb-heading"
              aria-expanded={projectsOpen}
              onClick={() => toggleSection('projects')}
            >
              <span className="sb-caret">
                <Icon name={projectsOpen ? 'caretDown' : 'caretRight'} size={12} />
              </span>
              {collapsed ? null : 'Projects'}
            </button>
            <button
              ref={addRef}
              type="button"
              className="sb-add"
              aria-label="Add to workspace"
              title="Add to workspace"
              onClick={() => {
                const r = addRef.current!.getBoundingClientRect();
                setMenu({ kind: 'add', ...placeAddMenu(r, win()) });
              }}
            >
              <Icon name="plus" />
            </button>
          </div>
          {projectsOpen ? (
            <>
              {folders.map((f) => {
                const list = byFolder.get(f.id) ?? [];
                const isOpen = foldersOpen[f.id] !== false;
                return (
                  <div
                    key={f.id}
                    className={overFolder === f.id ? 'sb-folder drop-over' : 'sb-folder'}
                    data-folder-id={f.id}
                    onDragOver={allowDrop(f.id)}
                    onDragLeave={() => setOverFolder(null)}
                    onDrop={dropOn(f.id)}
                  >
                    <div
                      className="sb-folder-head"
                      data-ctx
                      onClick={() => setFolderOpen(f.id, !isOpen)}
                      onContextMenu={(e) => {
                        e.preventDefault();
                        setMenu({ kind: 'folder', folder: f, pt: { x: e.clientX, y: e.clientY } });
                      }}
                    >
                      <span className="sb-caret">
                        <Icon name={isOpen ? 'caretDown' : 'caretRight'} size={12} />
                      </span>
                      <span className="sb-folder-icon" style={{ color: folderIconColour(f) }}>
                        <Icon name="folder" />
                      </span>
                      {collapsed ? null : <span className="sb-folder-name">{f.name}</span>}
                      {collapsed ? null : (
                        <button
                          type="button"
                          className="sb-more"
                          aria-label={`More actions for folder ${f.name}`}
                          onClick={(e) => {
                            e.stopPropagation();
                            const r = e.currentTarget.getBoundingClientRect();
                            setMenu({ kind: 'folder', folder: f, pt: pointUnder(r) });
                          }}
                        >
                          <Icon name="more" />
                        </button>
                      )}
                    </div>
                    {isOpen ? (
                      list.length > 0 ? (
                        <div className="sb-folder-body">{list.map(projectRow)}</div>
                      ) : collapsed ? null : (
                        <div className="sb-empty">Drop a project here</div>
                      )
                    ) : null}
                  </div>
                );
              })}
              <div
                className={
                  'sb-dropzone' +
                  (dragging ? ' dragging' : '') +
                  (overFolder === '' ? ' drop-over' : '')
                }
                onDragOver={(e) => {
                  if (!Array.from(e.dataTransfer.types).includes(BOARD_DRAG)) return;
                  e.preventDefault();
                  if (overFolder !== '') setOverFolder('');
                }}
                onDragLeave={() => setOverFolder(null)}
                onDrop={dropOn(null)}
              >
                {dragging && !collapsed ? 'Drop here to take it out of its folder' : null}
              </div>
              {unfiled.map(projectRow)}
              {boards.length === 0 && !collapsed ? (
                <div className="sb-empty">No projects yet</div>
              ) : null}
            </>
          ) : null}
        </section>

        <footer className="sb-footer">
          {TEAM_PAGES.map((n) => (
            <NavButton
              key={n.key}
              page={n}
              active={view === n.key}
              collapsed={collapsed}
              onClick={() => go(n.key)}
            />
          ))}
          <NavButton
            page={{ label: 'Appearance', icon: 'palette', tip: 'Appearance (Ctrl+J)' }}
            collapsed={collapsed}
            onClick={() => {
              closeOverlay();
              onAppearance?.();
            }}
          />
          <NavButton
            page={{ label: 'Settings', icon: 'gear', tip: 'Settings (Ctrl+,)' }}
            collapsed={collapsed}
            onClick={() => {
              closeOverlay();
              window.dispatchEvent(new CustomEvent('velora:open-settings', { detail: {} }));
            }}
          />
        </footer>
      </nav>
      {menuEl}
      <PlanImportHost />
    </>
  );
}

/** One entry of the sidebar's page list or foot: its icon, and its name unless folded. */
function NavButton({
  page,
  active = false,
  collapsed,
  onClick,
}: {
  page: { key?: string; label: string; icon: string; tip: string };
  active?: boolean;
  collapsed: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={active ? 'sb-nav-item active' : 'sb-nav-item'}
      title={page.tip}
      data-nav={page.key}
      onClick={onClick}
    >
      <span className="sb-nav-icon" aria-hidden>
        <Glyph of={page.icon} />
      </span>
      {collapsed ? null : <span className="sb-nav-label">{page.label}</span>}
    </button>
  );
}
