import { describe, expect, it } from 'vitest';
import { normalise_message } from '../../team-server/chat/normalise';
import {
  content_room,
  dock_box,
  moved_by_key,
  panel_place,
  panel_size,
  resized_pos,
  stored_pos,
  toast_place,
} from './geometry';
import { add_toast, drop_toast, toast_for, type DockToast } from './toasts';

const win = { w: 1200, h: 800 };

describe('the button position', () => {
  it.each([
    ['a position outside a smaller window', '{"x":1800,"y":1000}', { x: 1200 - 70, y: 800 - 70 }],
    ['one above and left of the window', '{"x":-40,"y":3}', { x: 16, y: 16 }],
    ['one inside', '{"x":300,"y":200}', { x: 300, y: 200 }],
    ['nothing stored', null, { x: 1200 - 76, y: 800 - 76 }],
    ['a text instead of numbers', '{"x":"1","y":2}', { x: 1200 - 76, y: 800 - 76 }],
    ['unreadable text', '{x', { x: 1200 - 76, y: 800 - 76 }],
  ])('%s', (_, text, want) => {
    expect(stored_pos(text, win)).toEqual(want);
  });

  it.each([
    ['ArrowLeft', false, { x: 488, y: 300 }],
    ['ArrowDown', true, { x: 500, y: 340 }],
    ['Enter', false, null],
  ])('%s (shift %s) moves to %j', (key, shift, want) => {
    expect(moved_by_key({ x: 500, y: 300 }, key, shift, win)).toEqual(want);
  });

  const small = { w: 1024, h: 700 };
  const large = { w: 1280, h: 800 };
  it.each([
    // The default place, by the bottom right corner, follows that corner both ways.
    [
      'the default place, as the window grows',
      { x: 948, y: 624 },
      small,
      large,
      { x: 1204, y: 724 },
    ],
    ['the default place, as it shrinks', { x: 1204, y: 724 }, large, small, { x: 948, y: 624 }],
    // One by the top left keeps its place; one by the right edge keeps its distance to it.
    ['a button by the top left', { x: 40, y: 30 }, small, large, { x: 40, y: 30 }],
    ['a button high up by the right edge', { x: 900, y: 60 }, small, large, { x: 1156, y: 60 }],
  ])('after the window changes size: %s', (_, p, from, to, want) => {
    expect(resized_pos(p, from, to)).toEqual(want);
  });

  it('arrow keys stop at the margin', () => {
    expect(moved_by_key({ x: 20, y: 20 }, 'ArrowUp', true, win)).toEqual({ x: 20, y: 16 });
  });
});

describe('the panel', () => {
  it('opens below a top-left button, left-aligned', () => {
    expect(panel_place({ x: 16, y: 16 }, win)).toEqual({ x: 16, y: 16 + 54 + 12 });
  });

  it('opens above a bottom-right button, right-aligned with it', () => {
    const p = { x: 1200 - 76, y: 800 - 76 };
    expect(panel_place(p, win)).toEqual({ x: p.x + 54 - 348, y: p.y - 12 - 486 });
  });

  it('centres vertically when neither above nor below fits', () => {
    const small = { w: 500, h: 560 };
    const size = panel_size(small);
    expect(size).toEqual({ w: 348, h: 486 });
    expect(panel_place({ x: 20, y: 250 }, small).y).toBe((560 - 486) / 2);
  });

  it('is narrower than the window by the margins', () => {
    expect(panel_size({ w: 300, h: 400 })).toEqual({ w: 268, h: 368 });
  });
});

describe('the toast column', () => {
  it('goes above the box, right-aligned, when 128 + 12 fit with 16 to spare', () => {
    const box = dock_box({ x: 1124, y: 724 }, null, win);
    expect(toast_place(box, win)).toEqual({
      left: 1178 - 316,
      width: 316,
      top: 16,
      height: 696,
      fromEnd: true,
    });
  });

  it('goes beside a box at the top, on the roomier side', () => {
    const box = dock_box({ x: 16, y: 16 }, { x: 16, y: 82 }, win);
    const place = toast_place(box, win);
    expect(place.left).toBe(16 + 348 + 12);
    expect(place.width).toBe(316);
    expect([place.top, place.height, place.fromEnd]).toEqual([16, 800 - 32, false]);
  });
});

describe('toasts', () => {
  const msg = (id: string, extra = {}) =>
    normalise_message({
      id,
      channel_id: 'c',
      author_id: 'ann',
      author_name: 'Ann',
      body: 'x'.repeat(200),
      ...extra,
    });

  it('own and system messages raise none; the text is cut at 140 characters', () => {
    expect(toast_for(msg('1', { author_id: 'me' }), 'me')).toBeNull();
    expect(toast_for(msg('2', { kind: 'system' }), 'me')).toBeNull();
    const t = toast_for(msg('3'), 'me');
    expect(t?.text).toHaveLength(140);
    expect(t?.author).toBe('Ann');
  });

  it('a fourth pushes out the oldest', () => {
    let list: DockToast[] = [];
    for (const id of ['a', 'b', 'c', 'd']) list = add_toast(list, toast_for(msg(id), 'me')!);
    expect(list.map((t) => t.id)).toEqual(['b', 'c', 'd']);
    // The pushed-out toast's time running out changes nothing; a shown one's removes it.
    expect(drop_toast(list, 'a')).toBe(list);
    expect(drop_toast(list, 'c').map((t) => t.id)).toEqual(['b', 'd']);
  });
});

describe('the room below the page content', () => {
  it.each([
    ['at its default place', { x: 1124, y: 724 }, 88],
    ['moved to the bottom left', { x: 16, y: 730 }, 82],
    ['just below the middle', { x: 600, y: 380 }, 432],
    ['in the top half', { x: 1124, y: 300 }, 0],
  ])('for a button %s of a 1200 x 800 window', (_, pos, room) => {
    expect(content_room(pos, { w: 1200, h: 800 })).toBe(room);
  });
});
