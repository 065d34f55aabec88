// The customisable card grid of the home page and of each programme's dashboard: shown cards in
// stored order, edit mode, drag to reorder, pointer resize, the gallery, reset and copy.
import {
  useEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import { confirm } from '../../../ui/Dialog';
import { Icon } from '../../../ui/Icon';
import { cardExists, FIXED_CARDS, WIDGET_BY_KEY, WIDGETS, type GridMode } from './catalogue';
import {
  ALL_SCOPE,
  dragHeight,
  dragWidth,
  GRID_COLUMNS,
  heightChoices,
  heightName,
  heightOf,
  moveKey,
  moveToEnd,
  spanOf,
  visibleKeys,
  widthName,
  widthOf,
  WIDTH_CHOICES,
  type GridMetrics,
  type Sizes,
} from './layout';
import { copyFromAll, loadLayout, resetLayout, saveLayoutPart, useLayoutVersion } from './store';
import './grid.css';
import { DialogFrame } from '../../../ui/DialogFrame';

export const TOAST_MS = 2200;

export interface WidgetGridProps {
  /** `__all` (or `home`) for the home page, `prog:` + id for a programme's dashboard. */
  scope: string;
  mode: GridMode;
  /** A card's content; null leaves the card out. */
  renderCard: (key: string) => ReactNode | null;
  /** A title in place of the catalogue label. */
  titleOf?: (key: string) => string | undefined;
}

type Edge = 'r' | 'b' | 'c';

interface Resize {
  key: string;
  edge: Edge;
  x: number;
  y: number;
  width: number;
  height: number;
  metrics: GridMetrics;
  w: number;
  h: number;
}

function measure(grid: HTMLElement | null): GridMetrics {
  if (!grid) return { columns: GRID_COLUMNS, columnWidth: 60, gap: 12 };
  const style = getComputedStyle(grid);
  const tracks = style.gridTemplateColumns.split(' ').filter((t) => t.endsWith('px'));
  const columns = tracks.length || GRID_COLUMNS;
  const gap = parseFloat(style.columnGap) || 0;
  const columnWidth =
    parseFloat(tracks[0] ?? '') || (grid.clientWidth - gap * (columns - 1)) / columns;
  return { columns, columnWidth, gap };
}

export function WidgetGrid({ scope: given, mode, renderCard, titleOf }: WidgetGridProps) {
  const scope = given === 'home' ? ALL_SCOPE : given;
  // Any stored change redraws; reading three keys is cheap enough to do on each draw.
  useLayoutVersion((s) => s.version);
  const layout = loadLayout(scope);
  const [editing, setEditing] = useState(false);
  const [gallery, setGallery] = useState(false);
  const [toast, setToast] = useState<string | null>(null);
  const [dragging, setDragging] = useState<string | null>(null);
  const [resize, setResize] = useState<Resize | null>(null);
  const [columns, setColumns] = useState(GRID_COLUMNS);
  const gridRef = useRef<HTMLDivElement>(null);
  const scrollToEnd = useRef(false);
  const home = mode === 'home';

  useEffect(() => {
    if (toast === null) return;
    const t = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(t);
  }, [toast]);

  // The grid shows fewer columns on a narrow window; spans follow.
  useEffect(() => {
    const grid = gridRef.current;
    if (!grid || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setColumns(measure(grid).columns));
    ro.observe(grid);
    return () => ro.disconnect();
  }, []);

  const keys = visibleKeys(layout, (k) => cardExists(k, mode));
  const drawn = keys
    .map((key) => ({ key, body: renderCard(key) }))
    .filter((c): c is { key: string; body: ReactNode } => c.body !== null);

  useEffect(() => {
    if (!scrollToEnd.current) return;
    scrollToEnd.current = false;
    const cards = gridRef.current?.querySelectorAll('.hg-card');
    const last = cards?.[cards.length - 1];
    last?.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
  });

  const sizes: Sizes = resize
    ? { ...layout.sizes, [resize.key]: { w: resize.w, h: resize.h } }
    : layout.sizes;

  const setSize = (key: string, w: number, h: number) => {
    saveLayoutPart(scope, 'sizes', { ...layout.sizes, [key]: { w, h } });
  };

  const move = (key: string, target: string) => {
    if (key === target) return;
    saveLayoutPart(scope, 'order', moveKey(layout.order, key, target));
  };

  const remove = (key: string) => {
    saveLayoutPart(scope, 'widgets', { ...layout.shown, [key]: false });
  };

  const add = (key: string) => {
    saveLayoutPart(scope, 'widgets', { ...layout.shown, [key]: true });
    saveLayoutPart(scope, 'order', moveToEnd(layout.order, key));
    setEditing(true);
    setGallery(false);
    setToast(`${WIDGET_BY_KEY.get(key)?.label ?? key} added`);
    scrollToEnd.current = true;
  };

  const startResize = (key: string, edge: Edge, e: ReactPointerEvent<HTMLElement>) => {
    const card = e.currentTarget.closest('.hg-card');
    if (!(card instanceof HTMLElement)) return;
    e.preventDefault();
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    const rect = card.getBoundingClientRect();
    setResize({
      key,
      edge,
      x: e.clientX,
      y: e.clientY,
      width: rect.width,
      height: rect.height,
      metrics: measure(gridRef.current),
      w: widthOf(layout.sizes, key),
      h: heightOf(layout.sizes, key),
    });
  };

  const moveResize = (e: ReactPointerEvent<HTMLElement>) => {
    if (!resize) return;
    const w =
      resize.edge === 'b'
        ? resize.w
        : dragWidth(resize.width, e.clientX - resize.x, resize.metrics);
    const h = resize.edge === 'r' ? resize.h : dragHeight(resize.height + e.clientY - resize.y);
    if (w !== resize.w || h !== resize.h) setResize({ ...resize, w, h });
  };

  const endResize = () => {
    if (!resize) return;
    setSize(resize.key, resize.w, resize.h);
    setToast(`Card resized · ${widthName(resize.w)} wide, ${heightName(resize.h)} tall`);
    setResize(null);
  };

  const reset = async () => {
    const ok = await confirm(
      home
        ? 'Reset your home to the default layout?'
        : 'Reset this programme to the All projects layout?',
      { confirmText: 'Reset layout' },
    );
    if (ok) resetLayout(scope);
  };

  const handles = (key: string) => (
    <>
      {(['r', 'b', 'c'] as const).map((edge) => (
        <span
          key={edge}
          className={`hg-handle hg-handle-${edge}`}
          data-edge={edge}
          aria-hidden="true"
          title={
            edge === 'r'
              ? 'Drag to change width'
              : edge === 'b'
                ? 'Drag to change height'
                : 'Drag to resize'
          }
          onPointerDown={(e) => startResize(key, edge, e)}
          onPointerMove={moveResize}
          onPointerUp={endResize}
          onPointerCancel={() => setResize(null)}
          onDoubleClick={() => {
            if (edge === 'r') setSize(key, 6, heightOf(layout.sizes, key));
            if (edge === 'b') setSize(key, widthOf(layout.sizes, key), 0);
          }}
        />
      ))}
    </>
  );

  const controls = (key: string) => {
    const w = widthOf(sizes, key);
    const h = heightOf(sizes, key);
    return (
      <div className="hg-controls">
        <span className="hg-widths" role="group" aria-label="Width">
          {WIDTH_CHOICES.map((c) => (
            <button
              key={c.label}
              type="button"
              className={`hg-width${w === c.w ? ' on' : ''}`}
              title={c.title}
              aria-pressed={w === c.w}
              onClick={() => setSize(key, c.w, h)}
            >
              {c.label}
            </button>
          ))}
        </span>
        <select
          className="hg-height"
          aria-label="Height"
          value={h}
          onChange={(e) => setSize(key, w, Number(e.target.value))}
        >
          {heightChoices(h).map((c) => (
            <option key={c.h} value={c.h}>
              {c.label}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="hg-remove"
          title="Remove from home"
          aria-label="Remove from home"
          onClick={() => remove(key)}
        >
          <Icon name="close" />
        </button>
      </div>
    );
  };

  return (
    <div className={`hg${editing ? ' hg-editing' : ''}`} data-scope={scope}>
      <div className="ui-toolbar hg-bar">
        <span className="hg-hint">
          {editing
            ? 'Drag ⋮⋮ to move · drag the right edge, bottom edge or corner to resize · or use W and the height menu'
            : 'Drag ⋮⋮ to move a card · drag its edges or corner to change width and height'}
        </span>
        <span className="hg-actions">
          {editing ? (
            <button
              type="button"
              className="btn btn-primary"
              onClick={() => {
                setEditing(false);
                setToast(home ? 'Home layout saved' : 'Programme layout saved');
              }}
            >
              Done
            </button>
          ) : (
            <button type="button" className="btn" onClick={() => setEditing(true)}>
              {home ? 'Customise home' : 'Customise'}
            </button>
          )}
          <button type="button" className="btn" onClick={() => setGallery(true)}>
            Add widget
          </button>
          {!home ? (
            <button
              type="button"
              className="btn"
              title="Replace this folder's layout with the All projects one"
              onClick={() => copyFromAll(scope)}
            >
              Copy from All projects
            </button>
          ) : null}
          <button type="button" className="btn" onClick={() => void reset()}>
            Reset layout
          </button>
        </span>
      </div>
      <div className="hg-grid" ref={gridRef}>
        {drawn.map(({ key, body }) => {
          const fixed = FIXED_CARDS.has(key);
          const w = widthOf(sizes, key);
          const h = heightOf(sizes, key);
          const title = titleOf?.(key) ?? WIDGET_BY_KEY.get(key)?.label ?? key;
          return (
            <section
              key={key}
              className={`hg-card${fixed ? ' hg-fixed' : ''}${dragging === key ? ' hg-dragging' : ''}${h > 0 ? ' hg-fixed-height' : ''}`}
              data-widget={key}
              data-w={w}
              data-h={h}
              style={{
                gridColumn: `span ${spanOf(w, columns)}`,
                ...(h > 0 ? { height: `${h}px` } : {}),
              }}
              draggable={fixed}
              onDragStart={
                fixed
                  ? (e) => {
                      e.dataTransfer.setData('text/plain', key);
                      setDragging(key);
                    }
                  : undefined
              }
              onDragEnd={() => setDragging(null)}
              onDragOver={(e) => {
                if (!dragging) return;
                e.preventDefault();
                if (dragging !== key) move(dragging, key);
              }}
              onDrop={(e) => {
                e.preventDefault();
                setDragging(null);
              }}
            >
              {fixed ? null : (
                <header className="hg-head">
                  <span
                    className="hg-grip"
                    draggable
                    title="Drag to move"
                    aria-label="Drag to move"
                    onDragStart={(e) => {
                      e.dataTransfer.setData('text/plain', key);
                      const card = e.currentTarget.closest('.hg-card');
                      if (card instanceof HTMLElement) e.dataTransfer.setDragImage(card, 16, 16);
                      setDragging(key);
                    }}
                    onDragEnd={() => setDragging(null)}
                  >
                    <Icon name="grip" />
                  </span>
                  <h3 className="hg-title">{title}</h3>
                  {editing ? controls(key) : null}
                </header>
              )}
              <div className="hg-body">{body}</div>
              {fixed ? null : handles(key)}
              {resize?.key === key ? (
                <span className="hg-badge">
                  Width {widthName(resize.w)} · Height {heightName(resize.h)}
                </span>
              ) : null}
            </section>
          );
        })}
        {editing ? (
          <button type="button" className="hg-add-tile" onClick={() => setGallery(true)}>
            + Add widget
          </button>
        ) : null}
      </div>
      {gallery ? (
        <Gallery
          mode={mode}
          shown={(k) => keys.includes(k)}
          onAdd={add}
          onClose={() => setGallery(false)}
        />
      ) : null}
      {toast ? (
        <div className="toast hg-toast" role="status" aria-live="polite">
          {toast}
        </div>
      ) : null}
    </div>
  );
}

function Gallery({
  mode,
  shown,
  onAdd,
  onClose,
}: {
  mode: GridMode;
  shown: (key: string) => boolean;
  onAdd: (key: string) => void;
  onClose: () => void;
}) {
  return (
    <DialogFrame
      className="hg-gallery"
      label="Add a widget"
      title="Add a widget"
      closeMark={<Icon name="close" />}
      onClose={onClose}
    >
      <p className="dlg-body">
        Pick cards for your {mode === 'home' ? 'home' : 'programme'}. Drag them anywhere and resize
        them afterwards.
      </p>
      <ul className="hg-gallery-list">
        {WIDGETS.filter((w) => cardExists(w.key, mode)).map((w) => {
          const on = shown(w.key);
          return (
            <li key={w.key} className="hg-gallery-item" data-widget={w.key}>
              <span>
                <b>{w.label}</b>
                <span className="hg-dim">{w.hint}</span>
              </span>
              {on ? (
                <span className="hg-on">On your home</span>
              ) : (
                <button type="button" className="btn" onClick={() => onAdd(w.key)}>
                  + Add
                </button>
              )}
            </li>
          );
        })}
      </ul>
    </DialogFrame>
  );
}
