// The current workspace's page: its cover, head, people, description and the projects in it
// the user can open. It follows the current workspace, checking every 800 ms besides events.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import { COVER_CATALOGUE } from '../../board/coverCatalogue';
import { api } from '../../ipc/ipc';
import { stored_user } from '../../team-server/serverUser';
import {
  type Workspace,
  type WorkspaceMember,
  current_workspace,
  get_workspace,
  update_workspace,
  workspace_members,
} from '../../team-server/workspaces';
import { UNREADABLE, cover_from_file, cover_style } from './cover';
import {
  type SpaceBoard,
  access_label,
  boards_of_space,
  head_line,
  invite_hint_shown,
  is_owner,
  plural,
} from './logic';
import { PersonTile } from './PersonTile';
import './workspace.css';

export const CHECK_MS = 800;

interface Loaded {
  ws: Workspace;
  members: WorkspaceMember[];
  canManage: boolean;
  boards: SpaceBoard[];
}

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

export async function load_space(id: string): Promise<Loaded> {
  const [ws, m, boards] = await Promise.all([
    get_workspace(id),
    workspace_members(id).catch(() => ({ members: [], can_manage: false })),
    api.listBoards().then(
      (b) => b as unknown as SpaceBoard[],
      () => [] as SpaceBoard[],
    ),
  ]);
  return {
    ws,
    members: m.members,
    canManage: m.can_manage || ws.can_manage,
    boards: boards_of_space(Array.isArray(boards) ? boards : [], id),
  };
}

export function WorkspacePage() {
  const [wsId, setWsId] = useState(() => current_workspace());
  const [data, setData] = useState<Loaded | null>(null);
  const [error, setError] = useState('');
  const [loads, setLoads] = useState(0);
  const reload = useCallback(() => setLoads((n) => n + 1), []);

  useEffect(() => {
    const timer = setInterval(() => setWsId(current_workspace()), CHECK_MS);
    const events = ['velora:server-changed', 'velora:ws-current', 'velora:ws-changed', 'storage'];
    const onEvent = () => {
      setWsId(current_workspace());
      reload();
    };
    for (const e of events) window.addEventListener(e, onEvent);
    return () => {
      clearInterval(timer);
      for (const e of events) window.removeEventListener(e, onEvent);
    };
  }, [reload]);

  useEffect(() => {
    if (!wsId) return;
    let live = true;
    load_space(wsId).then(
      (d) => {
        if (!live) return;
        setData(d);
        setError('');
      },
      (e: unknown) => live && setError(message(e, 'Could not load this workspace.')),
    );
    return () => {
      live = false;
    };
  }, [wsId, loads]);

  const save = useCallback(
    async (changes: Record<string, unknown>) => {
      if (!data) return false;
      try {
        await update_workspace(data.ws.id, changes);
        reload();
        return true;
      } catch (e) {
        setError(message(e, 'Could not save that.'));
        return false;
      }
    },
    [data, reload],
  );

  const shown = data && data.ws.id === wsId ? data : null;
  return (
    <section className="ui-page ws-page" data-view-module="WorkspacePage">
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
      {!shown ? (
        <p className="ui-dim">Loading workspace…</p>
      ) : (
        <SpaceBody data={shown} save={save} onError={setError} />
      )}
    </section>
  );
}

function SpaceBody({
  data,
  save,
  onError,
}: {
  data: Loaded;
  save: (changes: Record<string, unknown>) => Promise<boolean>;
  onError: (text: string) => void;
}) {
  const { ws, members, canManage, boards } = data;
  const owner = is_owner(ws);
  const myId = stored_user()?.id;
  const me = ws.member ?? members.some((m) => m.id === myId);
  const openMembers = () =>
    window.dispatchEvent(
      new CustomEvent('velora:ws-members', { detail: { id: ws.id, name: ws.name } }),
    );
  return (
    <>
      <CoverBand ws={ws} owner={owner} save={save} onError={onError} />
      <header className="ws-head">
        <span className="ws-icon" aria-hidden="true">
          {ws.icon || '🏢'}
        </span>
        <div>
          <h2>{ws.name}</h2>
          <p className="ui-dim">{head_line(ws, me)}</p>
        </div>
      </header>
      <section className="ui-card ui-card-pad ws-people-row">
        <div className="ws-tiles">
          {members.slice(0, 12).map((m) => (
            <PersonTile key={m.id} id={m.id} name={m.name} title={m.name + ' — ' + m.role} />
          ))}
          {members.length > 12 && <span className="ws-more">+{members.length - 12}</span>}
        </div>
        <span className="ui-dim">{plural(members.length, 'member')}</span>
        <button type="button" className="btn" onClick={openMembers}>
          {canManage ? '+ Invite people' : 'View members'}
        </button>
        {invite_hint_shown(ws, canManage, members.length) && (
          <p className="ws-hint">
            This space is private and only you are in it. Use <b>Invite people</b> to add
            colleagues.
          </p>
        )}
      </section>
      <Description ws={ws} owner={owner} save={save} />
      <Contents boards={boards} />
    </>
  );
}

function CoverBand({
  ws,
  owner,
  save,
  onError,
}: {
  ws: Workspace;
  owner: boolean;
  save: (changes: Record<string, unknown>) => Promise<boolean>;
  onError: (text: string) => void;
}) {
  const [picking, setPicking] = useState(false);
  const file = useRef<HTMLInputElement>(null);
  const upload = async (f: File | undefined) => {
    if (!f) return;
    try {
      const data = await cover_from_file(f);
      if (await save({ cover: data })) setPicking(false);
    } catch {
      onError(UNREADABLE);
    }
  };
  return (
    <div className="ws-cover" style={cover_style(ws.cover)}>
      {owner && (
        <div className="ws-cover-tools">
          <button type="button" className="btn" onClick={() => setPicking((p) => !p)}>
            🖼 Change cover
          </button>
          {picking && (
            <div className="ui-card ui-card-pad ws-cover-picker">
              <div className="ws-cover-grid">
                {COVER_CATALOGUE.map((c) => (
                  <button
                    key={c.name}
                    type="button"
                    className="ws-cover-choice"
                    title={c.name}
                    aria-label={c.name}
                    style={cover_style('c:' + c.name)}
                    onClick={() =>
                      void save({ cover: 'c:' + c.name }).then(() => setPicking(false))
                    }
                  />
                ))}
              </div>
              <div className="ui-toolbar">
                <button type="button" className="btn" onClick={() => file.current?.click()}>
                  ⬆ Upload your own
                </button>
                <span className="ui-hint">Wide images work best (about 1600 × 400)</span>
                {ws.cover && (
                  <button type="button" className="btn" onClick={() => void save({ cover: '' })}>
                    Remove
                  </button>
                )}
              </div>
              <input
                ref={file}
                type="file"
                hidden
                accept="image/png,image/jpeg,image/webp"
                onChange={(e) => void upload(e.target.files?.[0])}
              />
            </div>
          )}
        </div>
      )}
    </div>
  );
}

function Description({
  ws,
  owner,
  save,
}: {
  ws: Workspace;
  owner: boolean;
  save: (changes: Record<string, unknown>) => Promise<boolean>;
}) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(ws.description);
  return (
    <section className="ui-card ui-card-pad ws-description">
      <div className="ui-head">
        <h3>Description</h3>
        {owner && !editing && (
          <button
            type="button"
            className="btn"
            onClick={() => {
              setText(ws.description);
              setEditing(true);
            }}
          >
            {'✎ ' + (ws.description ? 'Edit' : 'Add a description')}
          </button>
        )}
      </div>
      {editing ? (
        <div className="ui-form">
          <textarea
            className="ui-field"
            rows={4}
            maxLength={4000}
            placeholder="What is this space for?"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <div className="ui-toolbar">
            <button
              type="button"
              className="btn btn-primary"
              onClick={() => void save({ description: text }).then((ok) => ok && setEditing(false))}
            >
              Save
            </button>
            <button
              type="button"
              className="btn"
              onClick={() => {
                setText(ws.description);
                setEditing(false);
              }}
            >
              Cancel
            </button>
          </div>
        </div>
      ) : (
        <p className={ws.description ? 'ws-text' : 'ui-dim'}>
          {ws.description || (owner ? 'No description yet.' : 'No description.')}
        </p>
      )}
    </section>
  );
}

function Contents({ boards }: { boards: SpaceBoard[] }) {
  const open = (id: string) => {
    const store = useBoard.getState();
    store.setView('table');
    void store.loadBoard(id);
  };
  return (
    <section className="ui-card ui-card-pad ws-contents">
      <h3>{'Contents · ' + plural(boards.length, 'project') + ' you can open'}</h3>
      {boards.length === 0 ? (
        <p className="ui-dim">No projects you can open in this space yet.</p>
      ) : (
        <table className="ws-table">
          <thead>
            <tr>
              <th>Project</th>
              <th>Access</th>
              <th>Description</th>
            </tr>
          </thead>
          <tbody>
            {boards.map((b) => (
              <tr
                key={b.id}
                tabIndex={0}
                onClick={() => open(b.id)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') open(b.id);
                }}
              >
                <td>
                  <span aria-hidden="true">{b.icon || '📁'}</span> {b.name}
                </td>
                <td>{access_label(b.visibility)}</td>
                <td>{b.description || '—'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

export default WorkspacePage;
