// The stored grid layout of one scope: its storage keys, how stored values merge over the
// defaults, and the arithmetic of moving and resizing cards. No UI, no storage access.
import { DEFAULT_ORDER, WIDGETS, WIDGET_BY_KEY } from './catalogue';

export const ALL_SCOPE = '__all';
export const GRID_COLUMNS = 12;

export type Shown = Record<string, boolean>;
export interface Size {
  /** Width in twelfths. */
  w: number;
  /** Height in pixels, 0 for automatic. */
  h: number;
}
export type Sizes = Record<string, Size>;

export interface HomeLayout {
  shown: Shown;
  order: string[];
  sizes: Sizes;
}

export type LayoutPart = 'widgets' | 'order' | 'sizes';
export const LAYOUT_PARTS: readonly LayoutPart[] = ['widgets', 'order', 'sizes'];

/** The local-storage key of one part of a scope's layout. */
export function layoutKey(part: LayoutPart, scope: string): string {
  const base = `velora.home-${part}.v10b`;
  return scope === ALL_SCOPE ? base : `${base}.${scope}`;
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

export function defaultShown(): Shown {
  return Object.fromEntries(WIDGETS.map((w) => [w.key, w.shown]));
}

/** Stored choices over the defaults; anything that is not a card key or a flag is ignored. */
export function mergeShown(raw: unknown): Shown {
  const out = defaultShown();
  if (isObj(raw))
    for (const k of Object.keys(raw))
      if (WIDGET_BY_KEY.has(k) && typeof raw[k] === 'boolean') out[k] = raw[k];
  return out;
}

/**
 * A stored order cleaned: entries that are not card keys and repeats are dropped, and every
 * missing key goes in at its default position (or at the end when the list is shorter).
 */
export function mergeOrder(raw: unknown): string[] {
  const list: string[] = [];
  if (Array.isArray(raw))
    for (const k of raw)
      if (typeof k === 'string' && WIDGET_BY_KEY.has(k) && !list.includes(k)) list.push(k);
  DEFAULT_ORDER.forEach((k, i) => {
    if (!list.includes(k)) list.splice(Math.min(i, list.length), 0, k);
  });
  return list;
}

export const clampWidth = (w: number) => Math.max(1, Math.min(GRID_COLUMNS, Math.round(w)));

/** Stored sizes over the defaults; entries that do not read as sizes are ignored. */
export function mergeSizes(raw: unknown): Sizes {
  const out: Sizes = {};
  if (!isObj(raw)) return out;
  for (const [k, v] of Object.entries(raw)) {
    if (!WIDGET_BY_KEY.has(k) || !isObj(v)) continue;
    const w = typeof v.w === 'number' && Number.isFinite(v.w) && v.w > 0 ? clampWidth(v.w) : 0;
    const h = typeof v.h === 'number' && Number.isFinite(v.h) && v.h > 0 ? Math.round(v.h) : 0;
    if (w > 0 || h > 0) out[k] = { w, h };
  }
  return out;
}

/** The width a card spans: its stored width, else its catalogue width. */
export function widthOf(sizes: Sizes, key: string): number {
  const stored = sizes[key]?.w ?? 0;
  return stored > 0 ? stored : (WIDGET_BY_KEY.get(key)?.width ?? 6);
}

export const heightOf = (sizes: Sizes, key: string): number => sizes[key]?.h ?? 0;

/**
 * Reads a scope's layout through `read` (raw text or null per storage key). A programme scope
 * without a value of its own takes the all-projects value, then the defaults; text that does
 * not parse counts as no value.
 */
export function readLayout(scope: string, read: (key: string) => string | null): HomeLayout {
  const value = (part: LayoutPart): unknown => {
    const scopes = scope === ALL_SCOPE ? [ALL_SCOPE] : [scope, ALL_SCOPE];
    for (const s of scopes) {
      const text = read(layoutKey(part, s));
      if (text === null) continue;
      try {
        return JSON.parse(text);
      } catch {
        // unreadable: try the next scope
      }
    }
    return undefined;
  };
  return {
    shown: mergeShown(value('widgets')),
    order: mergeOrder(value('order')),
    sizes: mergeSizes(value('sizes')),
  };
}

/** The keys the grid lists: in stored order, shown, and with a card in this mode. */
export function visibleKeys(layout: HomeLayout, exists: (key: string) => boolean): string[] {
  return layout.order.filter((k) => layout.shown[k] && exists(k));
}

/** Moves `key` to the place of `target`. */
export function moveKey(order: readonly string[], key: string, target: string): string[] {
  const from = order.indexOf(key);
  const to = order.indexOf(target);
  if (from < 0 || to < 0 || from === to) return [...order];
  const out = [...order];
  out.splice(from, 1);
  out.splice(to, 0, key);
  return out;
}

/** Puts `key` last, as a card added from the gallery goes. */
export function moveToEnd(order: readonly string[], key: string): string[] {
  return [...order.filter((k) => k !== key), key];
}

// ---- resizing

export const MIN_WIDTH = 2;
export const MIN_HEIGHT = 120;
export const MAX_HEIGHT = 1400;

export interface GridMetrics {
  /** How many columns the grid shows now. */
  columns: number;
  columnWidth: number;
  gap: number;
}

/** The width in twelfths after dragging the right edge by `dx` pixels. */
export function dragWidth(startPx: number, dx: number, m: GridMetrics): number {
  const cols = Math.round((startPx + dx + m.gap) / (m.columnWidth + m.gap));
  const twelfths = m.columns < GRID_COLUMNS ? Math.round((cols * GRID_COLUMNS) / m.columns) : cols;
  return Math.max(MIN_WIDTH, Math.min(GRID_COLUMNS, twelfths));
}

/** The stored height after dragging the bottom edge to `px` pixels. */
export function dragHeight(px: number): number {
  return Math.max(MIN_HEIGHT, Math.min(MAX_HEIGHT, Math.round(px / 10) * 10));
}

/** How many of the shown columns a card of `w` twelfths spans. */
export function spanOf(w: number, columns: number): number {
  if (columns >= GRID_COLUMNS) return clampWidth(w);
  return Math.max(1, Math.min(columns, Math.round((w * columns) / GRID_COLUMNS)));
}

const WIDTH_NAMES: Record<number, string> = {
  2: '1/6',
  3: '1/4',
  4: '1/3',
  6: '1/2',
  8: '2/3',
  9: '3/4',
  12: 'Full',
};

export const widthName = (w: number) => WIDTH_NAMES[w] ?? `${w}/12`;
export const heightName = (h: number) => (h > 0 ? `${h}px` : 'auto');

export const WIDTH_CHOICES: readonly { label: string; w: number; title: string }[] = [
  { label: 'S', w: 3, title: 'Small · 1/4' },
  { label: 'M', w: 6, title: 'Medium · 1/2' },
  { label: 'L', w: 9, title: 'Large · 3/4' },
  { label: 'XL', w: 12, title: 'Full width' },
];

export const HEIGHT_CHOICES: readonly { label: string; h: number }[] = [
  { label: 'Auto height', h: 0 },
  { label: 'Short · 180px', h: 180 },
  { label: 'Medium · 260px', h: 260 },
  { label: 'Tall · 360px', h: 360 },
  { label: 'Extra tall · 480px', h: 480 },
  { label: 'Huge · 640px', h: 640 },
];

/** The height menu for a card: the fixed choices, plus its own height when that is another. */
export function heightChoices(h: number): { label: string; h: number }[] {
  const list = [...HEIGHT_CHOICES];
  if (h > 0 && !list.some((c) => c.h === h)) list.push({ label: `Custom · ${h}px`, h });
  return list;
}
