// The page a share link shows, designed here as a dashboard of widgets kept in the view's config.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import {
  readTracking,
  trackingKey,
  trackingSource,
  useTrackingStore,
} from '../../board/completion';
import { getDateFormat } from '../../board/cells';
import type { Column } from '../../board/types';
import { columnTypes } from '../../registry/columnTypes';
import { ShareDialog } from '../../share/ShareDialog';
import { boardLinks } from '../../share/shareInvoke';
import { shareExpiryText, type ShareLink } from '../../share/shareText';
import { TableView } from '../table/TableView';
import { computeFigures, type Figures } from './figures';
import {
  CATALOGUE,
  clientSees,
  defaultWidgets,
  moveWidget,
  newWidgetId,
  patchWidget,
  readWidgets,
  toggleClientColumn,
  widgetFrom,
  type ShareWidget,
} from './widgets';
import { WidgetBody } from './WidgetBody';
import { WidgetSettings } from './WidgetSettings';
import './shareable.css';

export const COPIED_MS = 1500;

function companyName(): string {
  try {
    return localStorage.getItem('velora.company.name')?.trim() || 'Velora';
  } catch {
    return 'Velora';
  }
}

export function ShareableView() {
  const bundle = useBoard((s) => s.bundle);
  const boardId = useBoard((s) => s.boardId);
  const config = useBoard((s) => s.config());
  const activeViewId = useBoard((s) => s.activeViewId);
  const cellIndex = useBoard((s) => s.cellIndex);
  const query = useBoard((s) => s.query);
  const trackingVersion = useTrackingStore((s) => s.version);
  const [catalogueOpen, setCatalogueOpen] = useState(false);
  const [settingsFor, setSettingsFor] = useState<string | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [link, setLink] = useState<ShareLink | null>(null);
  const [copied, setCopied] = useState(false);
  const [dragId, setDragId] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const copyTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const stored = useMemo(() => readWidgets(config), [config]);
  const widgets = useMemo(() => stored ?? [], [stored]);
  const columns = useMemo(
    () => [...(bundle?.columns ?? [])].sort((a, b) => a.pos - b.pos),
    [bundle?.columns],
  );

  const save = useCallback(
    (next: ShareWidget[]) => void useBoard.getState().patchConfig({ widgets: next }),
    [],
  );

  // A view opened for the first time gets one table of the columns clients usually need.
  const seeded = useRef<string | null>(null);
  useEffect(() => {
    if (!bundle || !activeViewId || stored !== null || seeded.current === activeViewId) return;
    seeded.current = activeViewId;
    save(defaultWidgets(bundle.columns, newWidgetId()));
  }, [bundle, activeViewId, stored, save]);

  const loadLink = useCallback(async () => {
    if (!boardId) return;
    try {
      const mine = await boardLinks(boardId);
      setLink(mine[0] ?? null);
    } catch {
      setLink(null);
    }
  }, [boardId]);
  useEffect(() => {
    if (!boardId) return;
    let live = true;
    boardLinks(boardId).then(
      (mine) => {
        if (live) setLink(mine[0] ?? null);
      },
      () => {
        if (live) setLink(null);
      },
    );
    return () => {
      live = false;
    };
  }, [boardId]);
  useEffect(() => () => clearTimeout(copyTimer.current), []);
  // Due dates are judged against a clock that moves once a minute.
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(t);
  }, []);

  const figures: Figures | null = useMemo(() => {
    void trackingVersion;
    void cellIndex;
    void query;
    void config;
    if (!bundle) return null;
    const s = useBoard.getState();
    const visible = s.visibleColumns();
    return computeFigures({
      items: s.filteredItems(),
      columns: visible,
      groups: bundle.groups,
      people: bundle.people,
      cell: (i, c) => s.cell(i, c),
      source: trackingSource(readTracking(trackingKey(bundle.board.id)), visible),
      now,
    });
  }, [bundle, config, trackingVersion, cellIndex, query, now]);

  if (!bundle || !boardId || !figures) {
    return <section className="shv-empty-board">Open a project to build a shareable view.</section>;
  }

  const copy = () => {
    if (!link) return;
    void navigator.clipboard?.writeText(link.url).catch(() => {});
    setCopied(true);
    clearTimeout(copyTimer.current);
    copyTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  const setClientColumn = (col: Column, show: boolean) =>
    save(toggleClientColumn(widgets, columns, col.id, show, newWidgetId()));

  const setTableColumn = (w: ShareWidget, col: Column, show: boolean) => {
    const hidden = (w.hidden ?? []).filter((x) => x !== col.id);
    save(patchWidget(widgets, w.id, { hidden: show ? hidden : [...hidden, col.id] }));
    void useBoard.getState().setColumnHidden(col.id, !show);
  };

  const count = widgets.length;
  return (
    <section className="shv" data-view-module="ShareableView">
      <header className="shv-top ui-head ui-head-wrap">
        <div>
          <h2>Shareable view</h2>
          <p className="shv-sub">
            A read-only page for clients. They see only what you tick — no login needed.
          </p>
        </div>
        <div className="shv-top-actions">
          <button type="button" className="btn" onClick={() => setCatalogueOpen(true)}>
            ＋ Add widget
          </button>
          <button type="button" className="btn btn-primary" onClick={() => setDialogOpen(true)}>
            {link ? 'Manage link' : 'Create share link'}
          </button>
        </div>
      </header>

      <div className="shv-linkbar">
        <span className={link ? 'shv-dot on' : 'shv-dot'} aria-hidden="true" />
        <span className="shv-link">{link ? link.url : 'Link is off'}</span>
        {link ? (
          <button type="button" className="btn" onClick={copy}>
            {copied ? 'Copied' : 'Copy'}
          </button>
        ) : null}
        <span className="shv-expiry">
          {link
            ? `Expires ${shareExpiryText(link, getDateFormat())}` +
              (link.has_password ? ' · password protected' : '')
            : 'Create a link to share this page with clients'}
        </span>
      </div>

      <div className="shv-columns">
        <span className="shv-columns-label">Columns clients see:</span>
        {columns.map((c) => (
          <label key={c.id} className="shv-chip">
            <input
              type="checkbox"
              checked={clientSees(widgets, c.id)}
              onChange={(e) => setClientColumn(c, e.target.checked)}
            />
            {c.title}
          </label>
        ))}
        <span className="shv-count">
          {count} widget{count === 1 ? '' : 's'} · only this view is published
        </span>
      </div>

      {count > 0 ? (
        <div className="shv-cover">
          <span className="shv-cover-icon" aria-hidden="true">
            {bundle.board.icon || '📋'}
          </span>
          <div>
            <div className="shv-cover-by">Shared by {companyName()}</div>
            <div className="shv-cover-name">{bundle.board.name}</div>
          </div>
          <span className="shv-cover-pct">{figures.completion}% complete</span>
        </div>
      ) : null}

      {catalogueOpen ? (
        <div className="shv-catalogue popup-surface">
          <h3>Add a widget to this view</h3>
          <div className="shv-catalogue-grid">
            {CATALOGUE.map((entry) => (
              <button
                type="button"
                key={entry.kind + (entry.metric ?? '')}
                className="shv-entry"
                onClick={() => {
                  save([...widgets, widgetFrom(entry, newWidgetId())]);
                  setCatalogueOpen(false);
                }}
              >
                <b>{entry.label}</b>
                <span>{entry.hint}</span>
              </button>
            ))}
          </div>
          <p className="shv-sub">
            Everything you add here — and nothing else — is what the published web link shows. Drag
            any card by its ⠿ grip to rearrange.
          </p>
          <button type="button" className="btn" onClick={() => setCatalogueOpen(false)}>
            Close
          </button>
        </div>
      ) : count === 0 ? (
        <div className="ui-empty ui-empty-box shv-empty">
          <h3>Nothing on this view yet</h3>
          <p>
            Add KPI cards and a table, choose which columns appear, then publish. Only what you put
            here is visible on the web link.
          </p>
          <button type="button" className="btn btn-primary" onClick={() => setCatalogueOpen(true)}>
            ＋ Add your first widget
          </button>
        </div>
      ) : null}

      <div className="shv-grid">
        {widgets.map((w) => (
          <article
            key={w.id}
            className={'shv-card' + (dragId === w.id ? ' dragging' : '')}
            data-widget={w.id}
            style={{
              gridColumn: `span ${w.kind === 'table' ? 4 : Math.min(4, Math.max(1, w.span || 1))}`,
            }}
            onDragOver={(e) => {
              if (dragId) e.preventDefault();
            }}
            onDrop={(e) => {
              e.preventDefault();
              if (dragId) save(moveWidget(widgets, dragId, w.id));
              setDragId(null);
            }}
          >
            <div className="shv-card-head">
              <span
                className="shv-grip"
                draggable
                title="Drag to reorder"
                onDragStart={(e) => {
                  e.dataTransfer.setData('text/plain', w.id);
                  setDragId(w.id);
                }}
                onDragEnd={() => setDragId(null)}
              >
                ⠿
              </span>
              <h3>{w.title || w.kind}</h3>
              <button
                type="button"
                className="shv-icon"
                title="Configure"
                aria-label="Configure"
                onClick={() => setSettingsFor(settingsFor === w.id ? null : w.id)}
              >
                ⋯
              </button>
              <button
                type="button"
                className="shv-icon"
                title="Remove from this view"
                aria-label="Remove from this view"
                onClick={() => save(widgets.filter((x) => x.id !== w.id))}
              >
                ✕
              </button>
            </div>
            {settingsFor === w.id ? (
              <WidgetSettings
                widget={w}
                columns={columns}
                groups={bundle.groups}
                typeLabel={(c) => columnTypes[c.type as keyof typeof columnTypes]?.label ?? c.type}
                onPatch={(patch) => save(patchWidget(widgets, w.id, patch))}
                onColumn={(c, show) => setTableColumn(w, c, show)}
                onDone={() => setSettingsFor(null)}
              />
            ) : null}
            {w.kind === 'table' ? (
              <TableWidget widget={w} />
            ) : (
              <WidgetBody widget={w} figures={figures} />
            )}
          </article>
        ))}
      </div>

      {dialogOpen ? (
        <ShareDialog
          boardId={boardId}
          boardName={bundle.board.name}
          onClose={() => {
            setDialogOpen(false);
            void loadLink();
          }}
        />
      ) : null}
    </section>
  );
}

function frameHeight(): number {
  return Math.max(260, Math.floor(window.innerHeight * 0.72));
}

function TableWidget({ widget }: { widget: ShareWidget }) {
  const [height, setHeight] = useState(frameHeight);
  useEffect(() => {
    let frame = 0;
    const onResize = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        setHeight(frameHeight());
      });
    };
    window.addEventListener('resize', onResize);
    window.addEventListener('orientationchange', onResize);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', onResize);
      window.removeEventListener('orientationchange', onResize);
    };
  }, []);
  const scope = `shv-t-${widget.id.replace(/[^A-Za-z0-9_-]/g, '')}`;
  const rules = (widget.hidden ?? [])
    .map((id) => `.${scope} [data-col="${id.replace(/["\\]/g, '')}"]{display:none}`)
    .join('\n');
  return (
    <div className={`shv-table ${scope}`} style={{ maxHeight: height }}>
      {rules ? <style>{rules}</style> : null}
      <div className="table-frame">
        <TableView />
      </div>
    </div>
  );
}
