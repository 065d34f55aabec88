// The current workspace in the sidebar, the list to switch to another, and the workspace menu
// on right-click. Shown only while signed in with at least one workspace.
import { useCallback, useEffect, useState } from 'react';
import { is_signed_in } from '../../team-server/serverTransport';
import {
  type Workspace,
  current_workspace,
  list_workspaces,
  settle_current_workspace,
} from '../../team-server/workspaces';
import { PopupMenu, type MenuEntry } from '../../ui/Menu';
import {
  choose_workspace,
  delete_workspace_flow,
  manages,
  new_workspace_flow,
  rename_workspace_flow,
  visibility_flow,
} from './workspaceActions';

const capital = (s: string) => (s ? s[0].toUpperCase() + s.slice(1) : s);

export function WorkspacePicker({ collapsed }: { collapsed: boolean }) {
  const [list, setList] = useState<Workspace[]>([]);
  const [current, setCurrent] = useState(() => current_workspace());
  const [menu, setMenu] = useState<{ kind: 'list' | 'menu'; x: number; y: number } | null>(null);
  const [loads, setLoads] = useState(0);

  useEffect(() => {
    if (!is_signed_in()) return;
    let live = true;
    list_workspaces().then(
      (l) => {
        if (!live) return;
        setList(l);
        setCurrent(settle_current_workspace(l));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [loads]);

  useEffect(() => {
    const reload = () => setLoads((n) => n + 1);
    const reread = () => setCurrent(current_workspace());
    // The sidebar's refresh (on a server change too) reads the list and hands it over here.
    const listed = (e: Event) => {
      const l = (e as CustomEvent<Workspace[]>).detail;
      if (Array.isArray(l)) {
        setList(l);
        setCurrent(current_workspace());
      }
    };
    window.addEventListener('velora:workspaces-listed', listed);
    window.addEventListener('velora:workspaces-changed', reload);
    window.addEventListener('velora:workspace-current', reread);
    return () => {
      window.removeEventListener('velora:workspaces-changed', reload);
      window.removeEventListener('velora:workspace-current', reread);
      window.removeEventListener('velora:workspaces-listed', listed);
    };
  }, []);

  const close = useCallback(() => setMenu(null), []);
  if (!is_signed_in() || list.length === 0) return null;
  const ws = list.find((w) => w.id === current) ?? list[0];

  const listEntries: MenuEntry[] = [
    ...list.map((w) => ({
      icon: w.id === ws.id ? '✓' : w.icon || '🏢',
      label: w.name,
      hint: [
        w.visibility === 'public' ? 'Public' : 'Private',
        capital(w.role || 'viewer'),
        w.is_default ? 'Default' : '',
      ]
        .filter(Boolean)
        .join(' · '),
      run: () => {
        setCurrent(w.id);
        choose_workspace(w.id);
      },
    })),
    { icon: '＋', label: 'New workspace', run: () => void new_workspace_flow(list) },
  ];
  const manager = manages(ws);
  const menuEntries: MenuEntry[] = [
    {
      icon: '🏠',
      label: 'Space overview',
      hint: 'Landing page, description and projects',
      run: () => choose_workspace(ws.id),
    },
    {
      icon: '👥',
      label: manager ? 'Members & invite' : 'Members',
      hint: manager ? 'Add people to this workspace' : 'See who is in this workspace',
      run: () =>
        window.dispatchEvent(
          new CustomEvent('velora:ws-members', { detail: { id: ws.id, name: ws.name } }),
        ),
    },
    {
      icon: '＋',
      label: 'New workspace',
      hint: 'Create a workspace and switch to it',
      run: () => void new_workspace_flow(list),
    },
  ];
  if (manager) {
    menuEntries.push({
      icon: '✎',
      label: 'Rename workspace',
      run: () => void rename_workspace_flow(ws, list),
    });
    if (!ws.is_default) {
      const toPublic = ws.visibility !== 'public';
      menuEntries.push(
        {
          icon: toPublic ? '🌐' : '🔒',
          label: toPublic ? 'Make public' : 'Make private',
          hint: toPublic ? 'Everyone in the company can see it' : 'Only members can see it',
          run: () => void visibility_flow(ws),
        },
        {
          icon: '🗑',
          label: 'Delete workspace',
          hint: 'Removes it and its projects for everyone',
          danger: true,
          run: () => void delete_workspace_flow(ws, list),
        },
      );
    }
  }

  return (
    <section className="sb-section sb-workspace">
      <button
        type="button"
        className="sb-ws-picker"
        title={ws.name}
        aria-haspopup="menu"
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          setMenu({ kind: 'list', x: r.left, y: r.bottom + 4 });
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          e.stopPropagation();
          setMenu({ kind: 'menu', x: e.clientX, y: e.clientY });
        }}
      >
        <span className="sb-ws-icon" aria-hidden>
          {ws.icon || (ws.name.trim()[0] ?? '?').toUpperCase()}
        </span>
        {collapsed ? null : (
          <span className="sb-ws-text">
            <span className="sb-ws-label">Workspace</span>
            <b className="sb-ws-name">{ws.name}</b>
          </span>
        )}
      </button>
      {menu ? (
        <PopupMenu
          title={menu.kind === 'list' ? 'Your workspaces (' + list.length + ')' : ws.name}
          entries={menu.kind === 'list' ? listEntries : menuEntries}
          style={{ left: menu.x, top: menu.y }}
          onClose={close}
        />
      ) : null}
    </section>
  );
}
