// The project header's % complete chip and its "Progress tracking" popover.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import {
  chipText,
  finishingLabelId,
  percentComplete,
  readTracking,
  trackingKey,
  trackingLabels,
  trackingSource,
  useTrackingStore,
  type TrackingSettings,
} from '../../board/completion';
import './progress.css';
import { Icon } from '../../ui/Icon';

const UNSET = '__unset__';
const OFF = '__off__';

function TrackingPopover(props: {
  anchor: DOMRect;
  settings: TrackingSettings;
  onWrite: (s: TrackingSettings) => void;
  onClose: () => void;
  explain: string;
}) {
  const columns = useBoard((s) => s.bundle?.columns ?? []);
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: props.anchor.left, top: props.anchor.bottom + 6 });
  const { settings, onWrite, onClose } = props;

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    const below = props.anchor.bottom + 6;
    const top =
      below + r.height > window.innerHeight - 12 ? props.anchor.top - 6 - r.height : below;
    const left = Math.min(Math.max(12, props.anchor.left), window.innerWidth - 12 - r.width);
    setPos({ left, top: Math.max(12, top) });
  }, [props.anchor]);

  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', down);
    window.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('mousedown', down);
      window.removeEventListener('keydown', key);
    };
  }, [onClose]);

  const measurable = columns.filter((c) => c.type === 'status' || c.type === 'priority');
  const source = trackingSource(settings, columns);
  const labels = source ? trackingLabels(source.column) : [];
  const measure =
    settings.mode === 'off' ? OFF : settings.mode === 'status' ? (settings.colId ?? UNSET) : UNSET;

  return (
    <div
      ref={ref}
      className="pt-pop popup-surface"
      role="dialog"
      aria-label="Progress tracking"
      style={{ left: pos.left, top: pos.top }}
    >
      <div className="pt-title">Progress tracking</div>
      {measurable.length === 0 ? (
        <>
          <p className="pt-strong">No Status column on this project.</p>
          <p className="pt-note">
            To track % complete, add a <b>Status</b> column to your table (the <b>+</b> at the right
            end of the column headers), then choose which of its labels means finished.
          </p>
        </>
      ) : (
        <>
          <label className="pt-field">
            <span>Measure from</span>
            <select
              value={measure}
              onChange={(e) => {
                const v = e.target.value;
                if (v === UNSET) onWrite({ mode: 'unset', hidden: settings.hidden });
                else if (v === OFF) onWrite({ ...settings, mode: 'off' });
                else {
                  const col = columns.find((c) => c.id === v);
                  onWrite({
                    ...settings,
                    mode: 'status',
                    colId: v,
                    doneId: col ? finishingLabelId(col) : undefined,
                  });
                }
              }}
            >
              <option value={UNSET}>Select a Status column…</option>
              {measurable.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.title}
                </option>
              ))}
              <option value={OFF}>Don't track</option>
            </select>
          </label>
          {source && labels.length > 0 ? (
            <label className="pt-field">
              <span>Counts as complete</span>
              <select
                value={String(source.doneId)}
                onChange={(e) =>
                  onWrite({
                    ...settings,
                    mode: 'status',
                    colId: source.column.id,
                    doneId: Number(e.target.value),
                  })
                }
              >
                {labels.map((l) => (
                  <option key={l.id} value={String(l.id)}>
                    {l.text || `Label ${l.id}`}
                  </option>
                ))}
              </select>
            </label>
          ) : null}
          <p className="pt-note">{props.explain}</p>
          <p className="pt-note">Sections show the same measure for their own items only.</p>
        </>
      )}
    </div>
  );
}

export function CompletionChip() {
  const bundle = useBoard((s) => s.bundle);
  const boardId = useBoard((s) => s.boardId);
  const cellIndex = useBoard((s) => s.cellIndex);
  useTrackingStore((s) => s.version);
  const [anchor, setAnchor] = useState<DOMRect | null>(null);
  // A board's first rows cannot give its completion: the chip waits for all of them.
  if (!bundle || bundle.rest === true) return null;
  const key = trackingKey(boardId);
  const settings = readTracking(key);
  const columns = bundle.columns;
  const source = trackingSource(settings, columns);
  const top = bundle.items.filter((i) => !i.deleted_at && !i.parent_id).map((i) => i.id);
  const pct = percentComplete(top, (i, c) => cellIndex.get(i, c) ?? null, source);
  const chip = chipText(settings, source, columns, pct);
  const full = chip.percent === 100;

  return (
    <>
      <button
        type="button"
        className={`pt-chip${full ? ' pt-full' : ''}${chip.percent === null ? ' pt-unset' : ''}`}
        data-completion-chip
        title={chip.percent === null ? 'Choose how this project measures progress' : chip.explain}
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          setAnchor((a) => (a ? null : r));
        }}
      >
        {chip.percent === null ? (
          <>
            <span className="pt-glyph">
              {chip.glyph === 'off' ? <Icon name="dot" size={10} /> : chip.glyph}
            </span>
            <span>{chip.label}</span>
          </>
        ) : (
          <>
            <span className="pt-label">{chip.label}</span>
            <span
              className="pt-bar"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={chip.percent}
              aria-label={chip.label}
            >
              <span style={{ width: `${chip.percent}%` }} />
            </span>
            <span className="pt-detail">
              {chip.detail} <Icon name="gear" size={12} />
            </span>
          </>
        )}
      </button>
      {anchor ? (
        <TrackingPopover
          anchor={anchor}
          settings={settings}
          explain={chip.explain}
          onWrite={(s) => useTrackingStore.getState().write(key, s)}
          onClose={() => setAnchor(null)}
        />
      ) : null}
    </>
  );
}
