// The bar above every view: the breadcrumb, and with an open project its header (icon, name,
// description, actions) and the saved-view tabs.
import { AccessInbox, RequestEditChip } from '../sharing/AccessRequests';
import { NotificationsPanel } from '../notifications/NotificationsPanel';
import { MembersStrip } from '../sharing/MembersStrip';
import { firstGrapheme } from '../../board/initials';
import { useEffect, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import { isAppLevel, resolveViewKey } from '../../ui/navigation/viewKeys';
import { readProjMeta } from '../../ui/navigation/projectMeta';
import { plural } from '../table/logic';
import { crumbTitle, headerDescription } from './logic';
import { ViewTabs } from './ViewTabs';
import { AddCoverAction, CoverBand } from '../covers/CoverPicker';
import { CompletionChip } from '../progress/CompletionChip';
import { useBoardReadOnly } from '../common/readOnly';
import './header.css';
import { Glyph, Icon } from '../../ui/Icon';
import { GlobalSearch } from '../search/GlobalSearch';
import { UserMenu } from '../usermenu/UserMenu';

const st = () => useBoard.getState();

export function Breadcrumb({ settingsOpen = false }: { settingsOpen?: boolean }) {
  const view = useBoard((s) => s.view);
  const boardName = useBoard((s) => (s.bundle ? s.bundle.board.name : null));
  const crumb = crumbTitle({ settingsOpen, view, boardName });
  return (
    <div className="crumbs" aria-label="Breadcrumb">
      <span className="crumb-root">Main</span>
      <span className="crumb-sep">›</span>
      {crumb.icon ? <span className="crumb-icon">{crumb.icon}</span> : null}
      <b className="crumb-title" title={crumb.title}>
        {crumb.title}
      </b>
    </div>
  );
}

function ProjectName() {
  const name = useBoard((s) => s.bundle?.board.name ?? '');
  const [editing, setEditing] = useState(false);
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);

  useEffect(() => {
    if (editing) {
      ref.current?.focus();
      ref.current?.select();
    }
  }, [editing]);

  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    const text = (ref.current?.value ?? '').trim();
    setEditing(false);
    if (save && text && text !== name) void st().renameBoard(text);
  };

  if (editing) {
    return (
      <input
        ref={ref}
        className="ph-name-input"
        defaultValue={name}
        aria-label="Project name"
        onBlur={() => finish(true)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') finish(true);
          else if (e.key === 'Escape') finish(false);
        }}
      />
    );
  }
  return (
    <h1
      className="ph-name"
      title={`${name}\nDouble-click to rename`}
      onDoubleClick={() => {
        done.current = false;
        setEditing(true);
      }}
    >
      {name}
    </h1>
  );
}

export function ProjectHeaderPanel() {
  const bundle = useBoard((s) => s.bundle);
  const readOnly = useBoardReadOnly();
  if (!bundle) return null;
  const board = bundle.board;
  const meta = readProjMeta()[board.id] ?? {};
  const top = bundle.items.filter((i) => !i.deleted_at && !i.parent_id).length;
  const desc = headerDescription(board.description, meta.description, top);
  // Drawn from the board's first rows, the count waits for the rest.
  const counted = bundle.rest !== true;
  const letter = (firstGrapheme(board.name.trim()) || 'P').toUpperCase();

  const newItem = async () => {
    await st().gotoKindView('table', 'Table');
    const b = st().bundle;
    const first = b?.groups.slice().sort((x, y) => x.pos - y.pos)[0];
    if (!first) return;
    const id = await st().addItem(first.id, 'New item');
    if (id) st().setOpenItem(id);
  };

  return (
    <div className="ph">
      <span
        className="ph-icon"
        style={meta.color && !board.icon ? { background: meta.color } : undefined}
      >
        {board.icon ? <Glyph of={board.icon} size={20} /> : letter}
      </span>
      <div className="ph-titles">
        <ProjectName />
        <div className="ph-desc">
          {desc.shown || counted ? <span title={desc.text}>{desc.text}</span> : null}
          {desc.shown && counted ? <span className="ph-count">{plural(top, 'item')}</span> : null}
        </div>
      </div>
      <div className="ph-actions">
        <MembersStrip />
        <CompletionChip />
        {readOnly ? null : <AddCoverAction />}
        <button
          type="button"
          className="btn"
          aria-label="Create a document"
          title="Create a document"
          onClick={() => void st().gotoKindView('docs', 'Docs')}
        >
          <Icon name="note" /> <span className="ph-label">Create a document</span>
        </button>
        <button
          type="button"
          className="btn"
          aria-label="Automate"
          title="Automate"
          onClick={() => void st().gotoKindView('automations', 'Automations')}
        >
          <Icon name="bolt" /> <span className="ph-label">Automate</span>
        </button>
        {readOnly ? null : (
          <button type="button" className="btn btn-primary" onClick={() => void newItem()}>
            <Icon name="plus" /> New item
          </button>
        )}
        <button
          type="button"
          className="btn"
          title="More project actions: sharing, export, rename, template…"
          aria-label="More project actions"
          onClick={(e) => {
            const r = e.currentTarget.getBoundingClientRect();
            window.dispatchEvent(
              new CustomEvent('velora:proj-menu', {
                detail: { id: board.id, pt: { x: r.right - 250, y: r.bottom + 6 } },
              }),
            );
          }}
        >
          <Icon name="more" />
        </button>
      </div>
    </div>
  );
}

// The open project's search: it narrows every board view to matching items (Ctrl+F).
function BoardSearch() {
  const query = useBoard((s) => s.query);
  return (
    <input
      type="search"
      className="topbar-search"
      data-board-search
      aria-label="Find in project"
      placeholder="Find in project"
      value={query}
      onChange={(e) => st().setQuery(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          st().setQuery('');
          e.currentTarget.blur();
        }
      }}
    />
  );
}

// Whether the view below has been scrolled down: the cover and the description then fold away
// to give the view the room. They come back once the view is scrolled to its top, or another
// view opens.
function useContentScrolled(view: string): boolean {
  const [scrolledIn, setScrolledIn] = useState<string | null>(null);
  useEffect(() => {
    const onScroll = (e: Event) => {
      const el = e.target;
      if (!(el instanceof Element) || !el.closest('.main-col > .content')) return;
      if (el.scrollTop > 24) setScrolledIn(view);
      else if (el.scrollTop <= 0) setScrolledIn(null);
    };
    document.addEventListener('scroll', onScroll, true);
    return () => document.removeEventListener('scroll', onScroll, true);
  }, [view]);
  return scrolledIn === view;
}

export function HeaderBar() {
  // Home and the other application pages keep the last board loaded but show no project.
  const onProject = useBoard((s) => {
    const key = resolveViewKey(s.view);
    return s.bundle !== null && (!isAppLevel(key) || key === 'audit');
  });
  const view = useBoard((s) => s.view);
  const scrolled = useContentScrolled(view);
  return (
    <header className={scrolled && onProject ? 'header-bar folded' : 'header-bar'}>
      <div className="topbar">
        <Breadcrumb />
        {onProject ? <BoardSearch /> : null}
        <span className="topbar-access">
          {onProject ? <RequestEditChip /> : null}
          <AccessInbox />
          <NotificationsPanel />
        </span>
        <GlobalSearch />
        <UserMenu />
      </div>
      {onProject ? (
        <>
          <CoverBand />
          <ProjectHeaderPanel />
          <ViewTabs />
        </>
      ) : null}
    </header>
  );
}
