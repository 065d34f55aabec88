// The project recycling bin: deleted projects, restore, permanent deletion and the 30-day purge.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import { api, errorText } from '../../ipc/ipc';
import { confirm } from '../../ui/Dialog';
import {
  RETENTION_DAYS,
  absoluteDeletion,
  count,
  daysLeft,
  duePurge,
  leftText,
  purgedBanner,
  relativeDeletion,
  type DeletedBoard,
} from './projectBin';
import { Glyph } from '../../ui/Icon';

const asList = (v: unknown): DeletedBoard[] => (Array.isArray(v) ? (v as DeletedBoard[]) : []);

export function RecyclePanel() {
  const [list, setList] = useState<DeletedBoard[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [error, setError] = useState('');
  const [banner, setBanner] = useState('');
  const [busy, setBusy] = useState('');
  const [now, setNow] = useState(0);
  const purged = useRef(false);

  // The first read, and the automatic purge the first time the list is not empty.
  const readAndPurge = useCallback(async () => {
    setNow(Date.now());
    try {
      const boards = asList(await api.listDeletedBoards());
      setList(boards);
      if (!purged.current && boards.length > 0) {
        purged.current = true;
        const due = duePurge(boards, Date.now());
        const gone: string[] = [];
        for (const b of due) {
          try {
            await api.purgeDeleted(b.id);
            gone.push(b.id);
          } catch {
            // left for the next opening
          }
        }
        if (gone.length > 0) {
          setList((l) => (l ?? []).filter((b) => !gone.includes(b.id)));
          setBanner(purgedBanner(gone.length));
        }
      }
    } catch (e) {
      setError(`Could not read the recycling bin: ${errorText(e)}`);
      setList([]);
    }
  }, []);

  const load = useCallback(async () => {
    setLoading(true);
    await readAndPurge();
    setLoading(false);
  }, [readAndPurge]);

  useEffect(() => {
    const t = setTimeout(() => void readAndPurge(), 0);
    return () => clearTimeout(t);
  }, [readAndPurge]);

  const all = list ?? [];
  const q = search.trim().toLowerCase();
  const shown = q ? all.filter((b) => b.name.toLowerCase().includes(q)) : all;
  const chosen = shown.filter((b) => selected.has(b.id));

  const clear = () => {
    setError('');
    setBanner('');
  };

  const restoreOne = async (b: DeletedBoard) => {
    clear();
    const ok = await confirm(`Restore “${b.name}”?`, {
      body: `The project returns to the sidebar with all ${count(b.items, 'item')} and every view, automation and baseline exactly as they were. Nothing was destroyed when it was deleted.`,
      confirmText: 'Restore project',
    });
    if (!ok) return;
    setBusy(b.id);
    try {
      await api.restoreDeletedBoard(b.id);
      await useBoard.getState().refreshBoards();
      setList((l) => (l ?? []).filter((x) => x.id !== b.id));
      setBanner(`“${b.name}” restored.`);
    } catch (e) {
      setError(`Could not restore that project: ${errorText(e)}`);
    } finally {
      setBusy('');
    }
  };

  const restoreSelected = async () => {
    clear();
    const targets = chosen;
    if (!targets.length) return;
    const ok = await confirm(`Restore ${count(targets.length, 'project')}?`, {
      body: 'Each returns to the sidebar complete, with every item, view, automation and baseline intact.',
      confirmText: 'Restore selected',
    });
    if (!ok) return;
    setBusy('bulk');
    let done = 0;
    let failed = 0;
    for (const b of targets) {
      try {
        await api.restoreDeletedBoard(b.id);
        done++;
      } catch {
        failed++;
      }
    }
    await useBoard.getState().refreshBoards();
    setSelected(new Set());
    await load();
    setBanner(
      `${count(done, 'project')} restored.` + (failed ? ` ${failed} could not be restored.` : ''),
    );
    setBusy('');
  };

  const destroy = async (targets: DeletedBoard[]) => {
    clear();
    if (!targets.length) return;
    const many = targets.length > 1;
    const ok = await confirm(`Permanently delete ${count(targets.length, 'project')}?`, {
      body:
        'This cannot be undone. Every item, cell, view, automation, baseline and audit entry belonging to ' +
        (many ? 'these projects' : 'this project') +
        ' is destroyed, and the database is compacted so the bytes are overwritten rather than merely unlinked. Copies you exported yourself are not affected.',
      confirmText: 'Delete permanently',
      danger: true,
    });
    if (!ok) return;
    setBusy(many ? 'bulk' : targets[0].id);
    const gone: string[] = [];
    let failed = 0;
    for (const b of targets) {
      try {
        await api.purgeDeleted(b.id);
        gone.push(b.id);
      } catch {
        failed++;
      }
    }
    setList((l) => (l ?? []).filter((x) => !gone.includes(x.id)));
    setSelected(new Set());
    setBanner(
      // The count is of the projects actually destroyed, not of those asked for.
      `${count(gone.length, 'project')} permanently deleted.` +
        (failed ? ` ${failed} failed.` : ''),
    );
    setBusy('');
  };

  const allTicked = shown.length > 0 && chosen.length === shown.length;
  return (
    <section className="st-panel" data-panel="recycle">
      <div className="st-head">
        <div>
          <h2>Project Recycling Bin</h2>
          <p className="st-muted">
            Whole projects you have deleted. Nothing here has been destroyed — every one can be
            restored complete, with all of its items, views, automations and baselines. Per-item
            history lives in each project’s Audit view.
          </p>
        </div>
      </div>
      <div className="ui-row st-row">
        <input
          type="search"
          className="st-input"
          placeholder="Search deleted projects…"
          aria-label="Search deleted projects"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <button type="button" className="btn" disabled={loading} onClick={() => void load()}>
          {loading ? 'Loading…' : 'Refresh'}
        </button>
      </div>
      {error ? (
        <div className="st-banner st-error" role="alert">
          {error}
        </div>
      ) : null}
      {banner ? (
        <div className="st-banner st-ok" role="status">
          {banner}
        </div>
      ) : null}
      {list === null ? (
        <div className="ui-empty st-empty">
          <div className="st-empty-icon">
            <Glyph of="⏳" size={32} />
          </div>
          <p>Opening the recycling bin…</p>
        </div>
      ) : (
        <>
          <div className="ui-row st-row st-bulk">
            <input
              type="checkbox"
              aria-label="Select all"
              checked={allTicked}
              ref={(el) => {
                if (el) el.indeterminate = chosen.length > 0 && !allTicked;
              }}
              disabled={shown.length === 0}
              onChange={() => setSelected(allTicked ? new Set() : new Set(shown.map((b) => b.id)))}
            />
            <span className="st-muted">
              {chosen.length
                ? `${chosen.length} selected`
                : `${shown.length} of ${count(all.length, 'deleted project')}`}
            </span>
            <span className="st-spacer" />
            <button
              type="button"
              className="btn"
              disabled={!!busy || chosen.length === 0}
              onClick={() => void restoreSelected()}
            >
              Restore selected
            </button>
            <button
              type="button"
              className="btn"
              disabled={!!busy || chosen.length === 0}
              onClick={() => void destroy(chosen)}
            >
              Delete selected
            </button>
            <button
              type="button"
              className="btn btn-danger"
              disabled={!!busy || all.length === 0}
              onClick={() => void destroy(all)}
            >
              Delete all
            </button>
          </div>
          <p className="st-muted">
            Projects are destroyed automatically {RETENTION_DAYS} days after deletion.
          </p>
          {all.length === 0 ? (
            <div className="ui-empty st-empty">
              <div className="st-empty-icon">
                <Glyph of="✅" size={32} />
              </div>
              <h3>No deleted projects</h3>
              <p>
                When you delete a whole project it lands here, and can be restored in one click.
              </p>
            </div>
          ) : shown.length === 0 ? (
            <div className="ui-empty st-empty">
              <div className="st-empty-icon">
                <Glyph of="🔍" size={32} />
              </div>
              <h3>Nothing matches “{search}”</h3>
              <p>{count(all.length, 'deleted project')} in the recycling bin.</p>
            </div>
          ) : (
            <ul className="st-list">
              {shown.map((b) => {
                const left = daysLeft(b.deleted_at, now);
                return (
                  <li key={b.id} className="st-card" data-deleted-board={b.id}>
                    <input
                      type="checkbox"
                      aria-label={`Select ${b.name}`}
                      checked={selected.has(b.id)}
                      onChange={() =>
                        setSelected((s) => {
                          const n = new Set(s);
                          if (n.has(b.id)) n.delete(b.id);
                          else n.add(b.id);
                          return n;
                        })
                      }
                    />
                    <span
                      className="st-icon"
                      style={b.color ? { background: b.color } : undefined}
                      aria-hidden="true"
                    >
                      <Glyph of={b.icon || '📋'} size={18} />
                    </span>
                    <div className="st-card-body">
                      <div className="st-card-title">
                        {b.name} <span className="st-badge">Deleted</span>
                      </div>
                      <div className="st-muted">
                        {absoluteDeletion(b.deleted_at)}
                        {relativeDeletion(b.deleted_at, now)
                          ? ` · ${relativeDeletion(b.deleted_at, now)}`
                          : ''}
                        {' · '}
                        {count(b.items, 'item')} recoverable
                        {left !== null ? (
                          <span className={left <= 7 ? 'st-urgent' : undefined}>
                            {' · '}
                            {leftText(left)}
                          </span>
                        ) : null}
                      </div>
                      {b.description ? <div className="st-desc">{b.description}</div> : null}
                    </div>
                    <button
                      type="button"
                      className="btn"
                      disabled={!!busy}
                      onClick={() => void restoreOne(b)}
                    >
                      {busy === b.id ? 'Restoring…' : 'Restore'}
                    </button>
                    <button
                      type="button"
                      className="btn"
                      disabled={!!busy}
                      onClick={() => void destroy([b])}
                    >
                      Delete
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </>
      )}
    </section>
  );
}
