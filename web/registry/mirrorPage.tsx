// The column menu's page that links a mirror column to another project by a shared value.

import { useEffect, useRef, useState } from 'react';
import type { BoardBundle, Column, Id } from '../board/types';
import { settingsOf, obj } from './cellLogic';
import type { MatchReport, MatchSuggestion, MirrorLink } from './context';
import { useRegistryBoard } from './context';
import { loadBoardCached } from './host';
import { FAINT, STUCK_COLOUR } from './parts';
import { Icon } from '../ui/Icon';

export const MATCH_BY_NAME = '__name__';
const UNMATCHABLE = new Set(['mirror', 'files', 'dependency', 'time_tracking']);
const matchable = (b: BoardBundle | null | undefined) =>
  (b?.columns ?? []).filter((c) => !UNMATCHABLE.has(c.type));
const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function MirrorPage({ col }: { col: Column }) {
  const board = useRegistryBoard();
  const mirror = board.mirror;
  const stored = obj(settingsOf(col).link);
  const local = board.bundle;
  const [boardId, setBoardId] = useState<string>(
    typeof stored?.boardId === 'string' ? stored.boardId : '',
  );
  const [foreign, setForeign] = useState<{ id: string; bundle: BoardBundle | null } | null>(null);
  const [localCol, setLocalCol] = useState<string>(
    typeof stored?.matchLocalColId === 'string' ? stored.matchLocalColId : MATCH_BY_NAME,
  );
  const [foreignCol, setForeignCol] = useState<string>(
    typeof stored?.matchForeignColId === 'string' ? stored.matchForeignColId : MATCH_BY_NAME,
  );
  const [mirrorCol, setMirrorCol] = useState<string>(
    typeof stored?.mirrorColId === 'string' ? stored.mirrorColId : '',
  );
  const [ci, setCi] = useState(stored?.ci !== false);
  const [loose, setLoose] = useState(stored?.loose === true);
  const [suggestions, setSuggestions] = useState<MatchSuggestion[] | null>(null);
  const [report, setReport] = useState<MatchReport | null>(null);
  const [skip, setSkip] = useState<Set<Id>>(new Set());
  const [choices, setChoices] = useState<Record<Id, Id>>({});
  const [keepManual, setKeepManual] = useState(true);
  const [clearUnmatched, setClearUnmatched] = useState(false);
  const [busy, setBusy] = useState<'' | 'preview' | 'refresh' | 'apply'>('');
  const [error, setError] = useState('');
  const latest = useRef('');

  const loaded = foreign && foreign.id === boardId ? foreign.bundle : undefined;
  const foreignName = loaded?.board.name ?? '';

  useEffect(() => {
    latest.current = boardId;
    if (!boardId) return;
    loadBoardCached(boardId).then(
      (b) => latest.current === boardId && setForeign({ id: boardId, bundle: b }),
      () => latest.current === boardId && setForeign({ id: boardId, bundle: null }),
    );
  }, [boardId]);

  useEffect(() => {
    if (!local || !loaded || !mirror) return;
    let live = true;
    mirror.suggest(local, loaded).then(
      (s) => live && setSuggestions(s),
      () => live && setSuggestions([]),
    );
    return () => {
      live = false;
    };
  }, [local, loaded, mirror]);

  const link = (): MirrorLink => ({
    boardId,
    boardName: foreignName,
    matchLocalColId: localCol,
    matchForeignColId: foreignCol,
    mirrorColId: mirrorCol,
    ci,
    trim: true,
    loose,
  });
  const discard = () => setReport(null);
  const saveLink = () => board.setColumnSettings?.(col.id, { ...settingsOf(col), link: link() });
  const titleOf = (b: BoardBundle | null | undefined, id: string) =>
    id === MATCH_BY_NAME ? 'Item name' : (b?.columns.find((c) => c.id === id)?.title ?? id);

  const preview = async () => {
    if (!mirror) return;
    setBusy('preview');
    setError('');
    try {
      const r = await mirror.dryRun(link());
      setReport(r);
      setSkip(new Set());
      setChoices({});
      saveLink();
    } catch (e) {
      setError(String(e instanceof Error ? e.message : e));
    } finally {
      setBusy('');
    }
  };
  const refresh = async () => {
    if (!mirror) return;
    setBusy('refresh');
    setError('');
    try {
      const n = await mirror.refresh(col.id);
      board.say?.(
        n > 0
          ? `Updated ${n} mirrored ${n === 1 ? 'value' : 'values'}`
          : 'All mirrored values already current',
      );
    } catch (e) {
      setError(String(e instanceof Error ? e.message : e));
    } finally {
      setBusy('');
    }
  };
  const apply = async () => {
    if (!mirror || !report) return;
    setBusy('apply');
    setError('');
    try {
      const r = await mirror.apply(col.id, link(), report, {
        keepManual,
        clearUnmatched,
        choices,
        skip: [...skip],
      });
      saveLink();
      const parts = [`Linked ${plural(r.written, 'item', 'items')}`];
      if (r.cleared) parts.push(`${r.cleared} cleared`);
      if (r.skippedManual) parts.push(`${r.skippedManual} manual kept`);
      board.say?.(parts.join(' · '));
      setReport(null);
    } catch (e) {
      setError(String(e instanceof Error ? e.message : e));
    } finally {
      setBusy('');
    }
  };

  const others = (board.boards ?? []).filter((b) => !b.archived && b.id !== local?.board.id);
  const linkable = report
    ? report.matched.filter((m) => !skip.has(m.itemId)).length + Object.keys(choices).length
    : 0;
  return (
    <div className="vx-mirror-page">
      <div style={{ fontWeight: 700, padding: 4 }}>Auto-match to a project</div>
      <p style={{ fontSize: 12 }}>
        Link items in this project to items in another one by a value they share. Pick the column on
        each side that holds the shared value, then choose which column to mirror across.
      </p>
      <div style={{ fontWeight: 600 }}>Match against which project?</div>
      <select
        value={boardId}
        onChange={(e) => {
          setBoardId(e.target.value);
          setSuggestions(null);
          discard();
        }}
      >
        <option value="">— choose a project —</option>
        {others.map((b) => (
          <option key={b.id} value={b.id}>
            {b.icon} {b.name}
          </option>
        ))}
      </select>
      {boardId && loaded === undefined && <div style={FAINT}>Loading project…</div>}
      {boardId && loaded === null && (
        <div style={{ color: STUCK_COLOUR }}>Could not load that project.</div>
      )}

      <div style={{ fontWeight: 600, marginTop: 8 }}>Which values should match?</div>
      {loaded && suggestions === null && <div style={FAINT}>Looking for matching columns…</div>}
      {loaded && suggestions && suggestions.length > 0 && (
        <>
          <div>
            <Icon name="sparkle" /> Suggested — these columns actually line up
          </div>
          {suggestions.map((s, i) => {
            const inUse = s.localColId === localCol && s.foreignColId === foreignCol;
            return (
              <button
                key={`${s.localColId}-${s.foreignColId}`}
                type="button"
                onClick={() => {
                  setLocalCol(s.localColId);
                  setForeignCol(s.foreignColId);
                  setCi(s.ci);
                  setLoose(s.loose);
                  discard();
                }}
                style={{
                  display: 'block',
                  width: '100%',
                  textAlign: 'left',
                  fontWeight: i === 0 ? 700 : undefined,
                }}
              >
                {s.localTitle} = {s.foreignTitle} <span style={FAINT}>{s.reason}</span>
                <span
                  style={{
                    display: 'block',
                    height: 4,
                    width: `${Math.round(s.rate * 100)}%`,
                    background: 'currentColor',
                    opacity: 0.4,
                  }}
                />
                {inUse && (
                  <span>
                    {' '}
                    <Icon name="check" /> in use
                  </span>
                )}
              </button>
            );
          })}
          <div style={FAINT}>Click one to fill in both columns below, or set them yourself.</div>
        </>
      )}
      {loaded && suggestions && suggestions.length === 0 && (
        <div style={FAINT}>
          No column pair lines up on its own. Pick the two columns that hold the same reference
          below — or tick “ignore spaces and punctuation” if the values are formatted differently.
        </div>
      )}
      <div style={{ display: 'flex', gap: 4, alignItems: 'end' }}>
        <label>
          In this project
          <select value={localCol} onChange={(e) => (setLocalCol(e.target.value), discard())}>
            <option value={MATCH_BY_NAME}>Item name</option>
            {matchable(local).map((c) => (
              <option key={c.id} value={c.id}>
                {c.title}
              </option>
            ))}
          </select>
        </label>
        <span>=</span>
        <label>
          {loaded ? `In ${foreignName}` : 'In that project'}
          <select
            value={foreignCol}
            disabled={!loaded}
            onChange={(e) => (setForeignCol(e.target.value), discard())}
          >
            <option value={MATCH_BY_NAME}>Item name</option>
            {matchable(loaded).map((c) => (
              <option key={c.id} value={c.id}>
                {c.title}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div style={{ ...FAINT, fontSize: 11 }}>
        Two items are linked when {titleOf(local, localCol)} here equals{' '}
        {titleOf(loaded, foreignCol)} there. Numbers compare equal whatever the column type, so 99
        matches “99”.
      </div>
      <label style={{ display: 'block' }}>
        <input
          type="checkbox"
          checked={ci}
          onChange={(e) => (setCi(e.target.checked), discard())}
        />{' '}
        Ignore upper/lower case
      </label>
      <label style={{ display: 'block' }}>
        <input
          type="checkbox"
          checked={loose}
          onChange={(e) => (setLoose(e.target.checked), discard())}
        />{' '}
        Ignore spaces and punctuation (“INV-001” = “inv 001”)
      </label>

      <div style={{ fontWeight: 600, marginTop: 8 }}>Which column should this mirror show?</div>
      <select value={mirrorCol} onChange={(e) => (setMirrorCol(e.target.value), discard())}>
        <option value="">— choose a column —</option>
        {(loaded?.columns ?? [])
          .filter((c) => c.type !== 'mirror')
          .map((c) => (
            <option key={c.id} value={c.id}>
              {c.title}
            </option>
          ))}
      </select>
      {mirrorCol && (
        <div style={{ ...FAINT, fontSize: 11 }}>
          Each matched item will show its partner’s {titleOf(loaded, mirrorCol)} value.
        </div>
      )}

      {error && <div style={{ color: STUCK_COLOUR }}>{error}</div>}
      <div style={{ display: 'flex', gap: 4, marginTop: 6 }}>
        <button
          type="button"
          disabled={!boardId || !mirrorCol || busy !== '' || !mirror}
          onClick={() => void preview()}
        >
          {busy === 'preview' ? 'Checking…' : 'Preview match'}
        </button>
        <button
          type="button"
          title="Re-read the mirrored values from their source projects"
          disabled={busy !== '' || !mirror}
          onClick={() => void refresh()}
        >
          {busy === 'refresh' ? 'Refreshing…' : 'Refresh values'}
        </button>
      </div>

      {report && (
        <div className="vx-match-report">
          <div style={{ fontWeight: 700 }}>{mirror?.describe(report)}</div>
          <div style={FAINT}>
            {plural(report.localCount, 'item', 'items')} here · {report.targetCount} in{' '}
            {foreignName}
          </div>
          <details open>
            <summary>
              <Icon name="check" /> {report.matched.length} will link
            </summary>
            {report.matched.slice(0, 40).map((m) => (
              <label key={m.itemId} style={{ display: 'block' }}>
                <input
                  type="checkbox"
                  checked={!skip.has(m.itemId)}
                  onChange={() => {
                    const next = new Set(skip);
                    if (next.has(m.itemId)) next.delete(m.itemId);
                    else next.add(m.itemId);
                    setSkip(next);
                  }}
                />{' '}
                {m.itemName} → {m.target?.name} <span style={FAINT}>{m.key}</span>
              </label>
            ))}
            {report.matched.length > 40 && <div>+ {report.matched.length - 40} more</div>}
          </details>
          {report.ambiguous.length > 0 && (
            <details open>
              <summary>! {report.ambiguous.length} matched more than one — choose which</summary>
              {report.ambiguous.slice(0, 20).map((m) => (
                <div key={m.itemId}>
                  <div>
                    {m.itemName}{' '}
                    <span style={FAINT}>
                      “{m.key}” matches {m.candidates?.length ?? 0} items
                    </span>
                  </div>
                  {(m.candidates ?? []).map((c) => (
                    <label key={c.id} style={{ display: 'block' }}>
                      <input
                        type="radio"
                        name={`amb-${m.itemId}`}
                        checked={choices[m.itemId] === c.id}
                        onChange={() => setChoices({ ...choices, [m.itemId]: c.id })}
                      />{' '}
                      {c.name}
                    </label>
                  ))}
                  <label style={{ display: 'block' }}>
                    <input
                      type="radio"
                      name={`amb-${m.itemId}`}
                      checked={choices[m.itemId] === undefined}
                      onChange={() => {
                        const next = { ...choices };
                        delete next[m.itemId];
                        setChoices(next);
                      }}
                    />{' '}
                    Leave unlinked
                  </label>
                </div>
              ))}
              {report.ambiguous.length > 20 && <div>+ {report.ambiguous.length - 20} more</div>}
              <div style={{ ...FAINT, fontSize: 11 }}>
                The same value appears on several items over there, so we never guess. Choose the
                right one above and it links with the rest; leave it unlinked and the cell is
                untouched.
              </div>
            </details>
          )}
          <details>
            <summary>· {report.unmatched.length} no match found</summary>
            {report.unmatched.slice(0, 20).map((m) => (
              <div key={m.itemId}>
                {m.itemName} <span style={FAINT}>“{m.key}”</span>
              </div>
            ))}
            {report.unmatched.length > 20 && <div>+ {report.unmatched.length - 20} more</div>}
            <div style={{ ...FAINT, fontSize: 11 }}>
              Set these by hand from the cell — click it and pick any item in any project.
            </div>
          </details>
          <details>
            <summary>· {report.blank.length} blank match value</summary>
            <div style={{ ...FAINT, fontSize: 11 }}>
              These items have nothing in {titleOf(local, localCol)}, so there is nothing to match
              on.
            </div>
          </details>
          <label style={{ display: 'block' }}>
            <input
              type="checkbox"
              checked={keepManual}
              onChange={(e) => setKeepManual(e.target.checked)}
            />{' '}
            Keep cells I picked by hand
          </label>
          <label style={{ display: 'block' }}>
            <input
              type="checkbox"
              checked={clearUnmatched}
              onChange={(e) => setClearUnmatched(e.target.checked)}
            />{' '}
            Clear cells that no longer match
          </label>
          <button
            type="button"
            disabled={busy !== '' || linkable === 0}
            onClick={() => void apply()}
          >
            {busy === 'apply'
              ? 'Linking…'
              : `Link ${plural(linkable, 'matched item', 'matched items')}`}
          </button>
        </div>
      )}
    </div>
  );
}
