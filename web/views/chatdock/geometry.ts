// Where the dock's button, panel and toasts go, in pixels of the window.
export const BUTTON = 54;
export const MARGIN = 16;
export const DEFAULT_OFFSET = 22;
export const GAP = 12;
export const KEY_STEP = 12;
export const KEY_STEP_SHIFT = 40;
export const TOAST_MIN_HEIGHT = 128;

export interface Size {
  w: number;
  h: number;
}
export interface Pos {
  x: number;
  y: number;
}
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));

/** The button kept at least the margin from every edge. */
export function clamp_pos(p: Pos, win: Size): Pos {
  return {
    x: clamp(p.x, MARGIN, win.w - BUTTON - MARGIN),
    y: clamp(p.y, MARGIN, win.h - BUTTON - MARGIN),
  };
}

export function default_pos(win: Size): Pos {
  return clamp_pos({ x: win.w - BUTTON - DEFAULT_OFFSET, y: win.h - BUTTON - DEFAULT_OFFSET }, win);
}

/** The stored position when it holds two numbers, clamped; else the default. */
export function stored_pos(text: string | null, win: Size): Pos {
  if (text) {
    try {
      const p = JSON.parse(text) as Partial<Pos> | null;
      if (
        p &&
        typeof p.x === 'number' &&
        typeof p.y === 'number' &&
        isFinite(p.x) &&
        isFinite(p.y)
      ) {
        return clamp_pos({ x: p.x, y: p.y }, win);
      }
    } catch {
      // An unreadable position reads as none.
    }
  }
  return default_pos(win);
}

const ARROWS: Record<string, Pos> = {
  ArrowLeft: { x: -1, y: 0 },
  ArrowRight: { x: 1, y: 0 },
  ArrowUp: { x: 0, y: -1 },
  ArrowDown: { x: 0, y: 1 },
};

/** The position after an arrow key (null for any other key). */
export function moved_by_key(p: Pos, key: string, shift: boolean, win: Size): Pos | null {
  const d = ARROWS[key];
  if (!d) return null;
  const step = shift ? KEY_STEP_SHIFT : KEY_STEP;
  return clamp_pos({ x: p.x + d.x * step, y: p.y + d.y * step }, win);
}

export function panel_size(win: Size): Size {
  return { w: Math.min(348, win.w - 2 * MARGIN), h: Math.min(486, win.h - 2 * MARGIN) };
}

/** The panel's top left corner: beside the button's side of the window, above it if it fits. */
export function panel_place(p: Pos, win: Size): Pos {
  const size = panel_size(win);
  const right_half = p.x + BUTTON / 2 > win.w / 2;
  const left = clamp(right_half ? p.x + BUTTON - size.w : p.x, MARGIN, win.w - size.w - MARGIN);
  let top: number;
  if (p.y - GAP - size.h >= MARGIN) top = p.y - GAP - size.h;
  else if (p.y + BUTTON + GAP + size.h <= win.h - MARGIN) top = p.y + BUTTON + GAP;
  else top = clamp((win.h - size.h) / 2, MARGIN, win.h - size.h - MARGIN);
  return { x: left, y: top };
}

/** The toast column's fixed box. Its size never comes from the toasts, so a toast coming or
 *  going lays out the column alone; `fromEnd` stacks them at its bottom. */
export interface ToastPlace {
  left: number;
  width: number;
  top: number;
  height: number;
  fromEnd: boolean;
}

/** The toast column: above the box when there is room, else beside it on the roomier side. */
export function toast_place(box: Box, win: Size): ToastPlace {
  const column = Math.min(316, win.w - 2 * MARGIN);
  if (box.top - (TOAST_MIN_HEIGHT + GAP) >= MARGIN) {
    return {
      left: clamp(box.right - column, MARGIN, win.w - column - MARGIN),
      width: column,
      top: MARGIN,
      height: box.top - GAP - MARGIN,
      fromEnd: true,
    };
  }
  const room_left = box.left - GAP - MARGIN;
  const room_right = win.w - box.right - GAP - MARGIN;
  const on_left = room_left >= room_right;
  const width = Math.min(column, Math.max(120, on_left ? room_left : room_right));
  const top = clamp(box.top, MARGIN, win.h - TOAST_MIN_HEIGHT - MARGIN);
  return {
    left: on_left ? box.left - GAP - width : box.right + GAP,
    width,
    top,
    height: win.h - top - MARGIN,
    fromEnd: false,
  };
}

/** The button's box, or the button's and the open panel's together. */
export function dock_box(p: Pos, panel: Pos | null, win: Size): Box {
  const box = { left: p.x, top: p.y, right: p.x + BUTTON, bottom: p.y + BUTTON };
  if (!panel) return box;
  const size = panel_size(win);
  return {
    left: Math.min(box.left, panel.x),
    top: Math.min(box.top, panel.y),
    right: Math.max(box.right, panel.x + size.w),
    bottom: Math.max(box.bottom, panel.y + size.h),
  };
}

/** The button's place after the window changes from `from` to `to`: it keeps its distance to the
 *  nearer edge on each axis, so a button by the right or bottom edge follows that edge as the
 *  window grows again, rather than staying where the narrower window pushed it. */
export function resized_pos(p: Pos, from: Size, to: Size): Pos {
  const right = p.x + BUTTON / 2 > from.w / 2;
  const bottom = p.y + BUTTON / 2 > from.h / 2;
  return clamp_pos(
    {
      x: right ? to.w - (from.w - p.x) : p.x,
      y: bottom ? to.h - (from.h - p.y) : p.y,
    },
    to,
  );
}

/** The room a page keeps below its content so that its last rows can be scrolled clear of the
 *  button: from the button's top to the window's bottom and a gap, while the button sits in the
 *  window's lower half; none when it was moved up, where no bottom room would clear it. */
export function content_room(p: Pos, win: Size): number {
  if (p.y + BUTTON / 2 < win.h / 2) return 0;
  return Math.max(0, Math.round(win.h - p.y + GAP));
}
