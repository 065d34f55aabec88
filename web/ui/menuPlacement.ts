// Where a fixed pop-up menu opens: kept inside the window whatever point or button it comes from.
export const MENU_WIDTH = 244;
export const MENU_MARGIN = 8;

export interface Pt {
  x: number;
  y: number;
}

export interface Viewport {
  width: number;
  height: number;
}

// A menu of `entries` rows at a point, kept 8 px inside every edge of the window.
export function placeMenu(pt: Pt, entries: number, win: Viewport): Pt {
  const height = 40 + 46 * entries;
  const maxX = win.width - MENU_WIDTH - MENU_MARGIN;
  const maxY = win.height - height - MENU_MARGIN;
  return {
    x: Math.max(MENU_MARGIN, Math.min(pt.x, maxX)),
    y: Math.max(MENU_MARGIN, Math.min(pt.y, maxY)),
  };
}

// Under a more button: its right edge minus the menu's width, 4 px below it.
export function pointUnder(rect: { right: number; bottom: number }): Pt {
  return { x: rect.right - MENU_WIDTH, y: rect.bottom + 4 };
}

export const ADD_MENU_WIDTH = 288;
export const ADD_MENU_HEIGHT = 254;
const ADD_MENU_MARGIN = 12;

// The add menu opens beside its button, 12 px inside the window's edges.
export function placeAddMenu(
  button: { right: number; top: number },
  win: Viewport,
): Pt & { maxHeight: number } {
  const maxHeight = Math.min(ADD_MENU_HEIGHT, win.height - 2 * ADD_MENU_MARGIN);
  const x = Math.max(
    ADD_MENU_MARGIN,
    Math.min(button.right + 6, win.width - ADD_MENU_WIDTH - ADD_MENU_MARGIN),
  );
  const y = Math.max(
    ADD_MENU_MARGIN,
    Math.min(button.top, win.height - maxHeight - ADD_MENU_MARGIN),
  );
  return { x, y, maxHeight };
}
