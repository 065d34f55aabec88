// The application shell: layout, routed view, application-wide timers, listeners and keys.
import {
  Suspense,
  createElement,
  useCallback,
  useEffect,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from 'react';
import { setConfirmer, useBoard } from '../board/board';
import { useAutomationPoller } from './automationPoller';
import { ViewErrorBoundary } from './boundaries';
import { confirm } from '../ui/Dialog';
import { checkAutoBackup, errorText } from '../ipc/ipc';
import { handleContextMenu, handleShellKey } from './keyboard';
import { ReminderPopups } from './Reminders';
import { PRELOAD, viewComponent } from './router';
import { isAppLevel, resolveViewKey } from '../ui/navigation/viewKeys';
import { scrollHome } from './scrollHome';
import { ShortcutsSheet } from './ShortcutsSheet';
import { SyncBanner } from './SyncBanner';
import { useTeamServices } from './teamServices';
import { Sidebar } from './Sidebar';
import { TeamHosts } from './TeamHosts';
import { SessionEnded } from './SessionEnded';
import { TaskProgress } from '../ui/TaskProgress';
import { Toast } from '../ui/Toast';
import { HeaderBar } from '../views/header/ProjectHeader';
import { ItemDrawer } from '../views/drawer/ItemDrawer';
import { Icon } from '../ui/Icon';
import {
  APPEARANCE_NOTE,
  SettingsHeader,
  SettingsPage,
  ThemeGrid,
} from '../views/settings/SettingsPage';
import { useShareAutoRefresh } from '../share/useShareAutoRefresh';
import { UpdateNotice } from '../update/UpdateNotice';
import { BackupReminder } from '../views/backup/BackupReminder';
import { ConnectionBanner } from '../views/offline/ConnectionBanner';
import { OfflineReview } from '../views/offline/OfflineReview';
import { DialogFrame } from '../ui/DialogFrame';
import { ChatDock } from '../views/chatdock/ChatDock';

function focusField(selector: string): void {
  const el = document.querySelector<HTMLElement>(selector);
  if (el) {
    el.focus();
    if (el instanceof HTMLInputElement) el.select();
  }
}

export function scrumConflictText(byName?: string | null): string {
  return (
    'This sprint board changed while you were editing' +
    (byName ? ` (by ${byName})` : '') +
    '. Your changes were merged on top of theirs — please check the board.'
  );
}

// Nearest ancestor that scrolls vertically with real overflow.
function verticalScroller(from: Element | null, content: HTMLElement | null): Element {
  for (let el = from; el && el !== document.body; el = el.parentElement) {
    const oy = getComputedStyle(el).overflowY;
    if ((oy === 'auto' || oy === 'scroll') && el.scrollHeight - el.clientHeight > 4) return el;
  }
  if (content && content.scrollHeight - content.clientHeight > 4) return content;
  return document.scrollingElement ?? document.documentElement;
}

function useDragAutoScroll(contentRef: RefObject<HTMLElement | null>) {
  useEffect(() => {
    let dragging = false;
    let frame = 0;
    let target: Element | null = null;
    let y = 0;
    const step = () => {
      frame = 0;
      if (!dragging) return;
      const sc = verticalScroller(target, contentRef.current);
      const page = sc === document.scrollingElement || sc === document.documentElement;
      const top = page ? 0 : sc.getBoundingClientRect().top;
      const bottom = page ? window.innerHeight : sc.getBoundingClientRect().bottom;
      const dTop = y - top;
      const dBottom = bottom - y;
      if (dTop >= 0 && dTop < 90) sc.scrollTop -= Math.ceil(22 * (1 - dTop / 90));
      else if (dBottom >= 0 && dBottom < 90) sc.scrollTop += Math.ceil(22 * (1 - dBottom / 90));
      frame = requestAnimationFrame(step);
    };
    const onOver = (e: DragEvent) => {
      dragging = true;
      target = e.target as Element | null;
      y = e.clientY;
      if (!frame) frame = requestAnimationFrame(step);
    };
    const stop = () => {
      dragging = false;
      target = null;
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
    };
    document.addEventListener('dragover', onOver);
    document.addEventListener('drop', stop);
    document.addEventListener('dragend', stop);
    window.addEventListener('blur', stop);
    return () => {
      stop();
      document.removeEventListener('dragover', onOver);
      document.removeEventListener('drop', stop);
      document.removeEventListener('dragend', stop);
      window.removeEventListener('blur', stop);
    };
  }, [contentRef]);
}

function AppearanceDialog({ onClose }: { onClose: () => void }) {
  return (
    <DialogFrame
      backdropClassName="sheet-backdrop"
      label="Appearance"
      title="Appearance"
      onClose={onClose}
    >
      <p className="dlg-body">{APPEARANCE_NOTE}</p>
      <ThemeGrid />
    </DialogFrame>
  );
}

function Content({ contentRef }: { contentRef: RefObject<HTMLElement | null> }) {
  const view = useBoard((s) => s.view);
  const loading = useBoard((s) => s.loading);
  const boardId = useBoard((s) => s.boardId);
  // Drawn from a board's first rows: only the table can show them; other views wait for all.
  const partial = useBoard((s) => s.bundle?.rest === true);
  const key = resolveViewKey(view);

  let body: ReactNode;
  if (loading && !boardId) {
    body = (
      <div className="empty-state">
        <div className="empty-state-icon">
          <Icon name="clock" size={36} />
        </div>
        <p>Loading your boards…</p>
      </div>
    );
  } else if (!boardId && !isAppLevel(key) && !window.location.hash.startsWith('#/portfolio')) {
    body = (
      <div className="empty-state">
        <div className="empty-state-icon">
          <Icon name="table" size={36} />
        </div>
        <h2>No projects yet</h2>
        <p>
          Use the <Icon name="plus" /> next to “Projects” in the sidebar to create one.
        </p>
      </div>
    );
  } else if (partial && key !== 'table' && !isAppLevel(key)) {
    body = <div className="view-loading">Loading view…</div>;
  } else {
    const view = createElement(viewComponent(key));
    body = (
      <ViewErrorBoundary viewKey={key}>
        <Suspense fallback={<div className="view-loading">Loading view…</div>}>
          {key === 'table' ? <div className="table-frame">{view}</div> : view}
        </Suspense>
      </ViewErrorBoundary>
    );
  }
  const cls = [
    'content',
    key === 'chat' ? 'content-chat' : '',
    key === 'table' ? 'content-table' : '',
  ]
    .filter(Boolean)
    .join(' ');
  return (
    <main ref={contentRef} className={cls} data-view={key}>
      {body}
    </main>
  );
}

export function AppShell() {
  const contentRef = useRef<HTMLElement | null>(null);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [appearanceOpen, setAppearanceOpen] = useState(false);
  const [settingsTab, setSettingsTab] = useState<string | null>(null);
  const view = useBoard((s) => s.view);
  const boardId = useBoard((s) => s.boardId);
  const bundleBoard = useBoard((s) => s.bundle?.board.id ?? null);

  // Once per mount: the store, the backup check and the later background services.
  useEffect(() => {
    // The store asks its yes/no questions through the dialog host.
    setConfirmer(confirm);
    void useBoard.getState().init();
    checkAutoBackup().catch((e) => console.warn('Auto backup check failed:', errorText(e)));
  }, []);

  useEffect(() => {
    const say = (text: string) => useBoard.getState().say(text);
    const onToast = (e: Event) => {
      const detail = (e as CustomEvent).detail;
      if (typeof detail === 'string' && detail.trim()) say(detail);
    };
    const onConflict = (e: Event) => {
      const byName = ((e as CustomEvent).detail as { by_name?: string } | null)?.by_name;
      say(scrumConflictText(byName));
    };
    const onOpenItem = async (e: Event) => {
      const d = (e as CustomEvent).detail as { boardId?: string; itemId?: string } | null;
      if (!d?.boardId) return;
      const store = useBoard.getState();
      try {
        if (store.boardId !== d.boardId) {
          // Off the app page once the bundle is in; the board's views then choose the one it
          // opens on.
          await useBoard.getState().loadBoard(d.boardId, null, true);
        } else useBoard.getState().setView('table');
        if (d.itemId) useBoard.getState().setOpenItem(d.itemId);
      } catch {
        say('That project could not be opened.');
      }
    };
    window.addEventListener('velora:toast', onToast);
    window.addEventListener('velora:scrum-conflict', onConflict);
    window.addEventListener('velora:open-item', onOpenItem);
    return () => {
      window.removeEventListener('velora:toast', onToast);
      window.removeEventListener('velora:scrum-conflict', onConflict);
      window.removeEventListener('velora:open-item', onOpenItem);
    };
  }, []);

  useEffect(() => {
    const t = setTimeout(() => {
      for (const load of PRELOAD) load().catch(() => {});
    }, 1200);
    return () => clearTimeout(t);
  }, []);

  // A new board or view starts at the top left, scrolled in the next frame: a scroll now would
  // lay out the whole new page before the browser's own layout of it.
  useEffect(() => {
    const f = requestAnimationFrame(() => scrollHome(contentRef.current));
    return () => cancelAnimationFrame(f);
  }, [boardId, view]);

  // The first bundle of a board starts at the top left too, once drawn; a reload of the same
  // board after an edit keeps where the user is, and the field they are typing in.
  useEffect(() => {
    if (!bundleBoard) return;
    let t: ReturnType<typeof setTimeout> | undefined;
    const f = requestAnimationFrame(() => {
      scrollHome(contentRef.current);
      t = setTimeout(() => scrollHome(contentRef.current), 60);
    });
    (document.activeElement as HTMLElement | null)?.blur?.();
    return () => {
      cancelAnimationFrame(f);
      clearTimeout(t);
    };
  }, [bundleBoard]);

  const lastView = useRef(view);
  useEffect(() => {
    if (lastView.current === 'table' && view !== 'table') useBoard.getState().clearSelection();
    lastView.current = view;
  }, [view]);

  useDragAutoScroll(contentRef);
  useAutomationPoller();
  useTeamServices();

  // Settings: opened by event or Ctrl+, ; closed by Escape, a sidebar click, or a new view or board.
  useEffect(() => {
    const onOpen = (e: Event) => {
      const tab = ((e as CustomEvent).detail as { tab?: unknown } | null)?.tab;
      setSettingsTab(typeof tab === 'string' ? tab : 'appearance');
    };
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key === ',') {
        e.preventDefault();
        setSettingsTab((t) => t ?? 'appearance');
      } else if (
        e.key === 'Escape' &&
        !document.querySelector('[role="dialog"], [role="alertdialog"]')
      ) {
        setSettingsTab(null);
      }
    };
    const onClick = (e: MouseEvent) => {
      const el = e.target as Element | null;
      if (
        el?.closest?.('nav[aria-label="Sidebar"]') &&
        el.closest('a, button, [role="button"], li, [data-board-id]')
      ) {
        setSettingsTab(null);
      }
    };
    window.addEventListener('velora:open-settings', onOpen);
    window.addEventListener('keydown', onKey);
    document.addEventListener('click', onClick, true);
    return () => {
      window.removeEventListener('velora:open-settings', onOpen);
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('click', onClick, true);
    };
  }, []);
  // Another view or board closes the page.
  const place = `${view}|${boardId ?? ''}`;
  const [lastPlace, setLastPlace] = useState(place);
  if (lastPlace !== place) {
    setLastPlace(place);
    setSettingsTab(null);
  }
  useEffect(() => {
    document.body.classList.toggle('set-open10', settingsTab !== null);
  }, [settingsTab]);
  useShareAutoRefresh(60_000);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      handleShellKey(e, {
        toast: (t) => useBoard.getState().say(t),
        focusGlobalSearch: () => focusField('[data-global-search]'),
        focusBoardSearch: () => focusField('[data-board-search]'),
        openAppearance: () => setAppearanceOpen(true),
        undo: () => void useBoard.getState().undo(),
        redo: () => void useBoard.getState().redo(),
        toggleSidebar: () => window.dispatchEvent(new CustomEvent('velora:toggle-sidebar')),
        toggleShortcuts: () => setSheetOpen((o) => !o),
      });
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('contextmenu', handleContextMenu);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('contextmenu', handleContextMenu);
    };
  }, []);

  const closeSheet = useCallback(() => setSheetOpen(false), []);
  const closeAppearance = useCallback(() => setAppearanceOpen(false), []);

  return (
    <div className="app-shell">
      <Sidebar onAppearance={() => setAppearanceOpen(true)} />
      <div className="main-col">
        <BackupReminder />
        <ConnectionBanner />
        <SyncBanner />
        {settingsTab !== null ? (
          <>
            <SettingsHeader />
            <SettingsPage tab={settingsTab} onTab={setSettingsTab} />
          </>
        ) : (
          <>
            <HeaderBar />
            <Content contentRef={contentRef} />
          </>
        )}
      </div>
      <ItemDrawer />
      {appearanceOpen ? <AppearanceDialog onClose={closeAppearance} /> : null}
      <Toast />
      <TaskProgress />
      <ReminderPopups />
      <ChatDock />
      <OfflineReview />
      <UpdateNotice />
      <TeamHosts />
      <SessionEnded />
      {sheetOpen ? <ShortcutsSheet onClose={closeSheet} /> : null}
    </div>
  );
}
