import { describe, expect, it } from 'vitest';
import {
  arrangeProjects,
  avatarLetter,
  badgeText,
  nameTaken,
  placeAddMenu,
  placeMenu,
  pointUnder,
  projectAvatarColor,
  pruneFavourites,
  toggleFavourite,
} from './logic';

const PALETTE = [
  '#56C271',
  '#FBBF24',
  '#22D3EE',
  '#A78BFA',
  '#F472B6',
  '#60A5FA',
  '#FB923C',
  '#34D399',
];

// The hash written out with BigInt, wrapping to 32-bit signed after each UTF-16 unit.
function rawHash(key: string): bigint {
  let h = 0n;
  for (let i = 0; i < key.length; i++) {
    h = BigInt.asIntN(32, h * 31n + BigInt(key.charCodeAt(i)));
  }
  return h;
}

function reference(key: string): string {
  const h = rawHash(key);
  return PALETTE[Number((h < 0n ? -h : h) % 8n)];
}

describe('project avatar colour', () => {
  it.each([
    ['#abc', '#abc'],
    ['#12345678', '#12345678'],
    ['  #0F0F0F ', '#0F0F0F'],
  ])('keeps the board colour %s', (color, want) => {
    expect(projectAvatarColor({ id: 'x', name: 'X', color })).toBe(want);
  });

  it.each(['#ab', '#123456789', 'red', '0F0F0F', '#ggg', ''])(
    'hashes the id when the colour is %j',
    (color) => {
      expect(projectAvatarColor({ id: 'a', name: 'Zed', color })).toBe('#FBBF24');
    },
  );

  it('wraps the hash at 32 bits and uses its magnitude', () => {
    const ids = [
      'b6f1c1f8-3c9a-4f7e-9d51-0c2e7a9f4b11',
      'zzzzzzzzzzzzzzzzzzzz',
      'Ünïcødé ✓ board',
      'ab',
    ];
    for (const id of ids)
      expect(projectAvatarColor({ id, name: '', color: '' })).toBe(reference(id));
    // The fixture reaches a negative hash, so the magnitude is exercised.
    expect(ids.some((id) => rawHash(id) < 0n)).toBe(true);
  });

  it('hashes the name when the id is empty', () => {
    expect(projectAvatarColor({ id: '', name: 'Roadmap', color: '' })).toBe(reference('Roadmap'));
  });

  it('shows the first letter in capitals, or ? for no name', () => {
    expect(avatarLetter('roadmap')).toBe('R');
    expect(avatarLetter('   ')).toBe('?');
  });
});

describe('menu placement', () => {
  const win = { width: 1000, height: 700 };
  // height = 40 + 46 per entry, width 244, 8 px from every edge
  it.each([
    ['inside', { x: 100, y: 100 }, 7, { x: 100, y: 100 }],
    ['past the right edge', { x: 990, y: 100 }, 7, { x: 1000 - 244 - 8, y: 100 }],
    ['past the bottom', { x: 100, y: 650 }, 7, { x: 100, y: 700 - (40 + 46 * 7) - 8 }],
    ['past the top left', { x: -50, y: -20 }, 3, { x: 8, y: 8 }],
    ['taller than the window', { x: 100, y: 300 }, 20, { x: 100, y: 8 }],
  ])('%s', (_name, pt, entries, want) => {
    expect(placeMenu(pt, entries, win)).toEqual(want);
  });

  it('opens under a more button at its right edge minus the width, 4 px below', () => {
    expect(pointUnder({ right: 240, bottom: 120 })).toEqual({ x: -4, y: 124 });
    expect(placeMenu(pointUnder({ right: 240, bottom: 120 }), 7, win)).toEqual({ x: 8, y: 124 });
  });

  it('puts the add menu beside its button, 12 px inside the window, at most 254 px tall', () => {
    expect(placeAddMenu({ right: 230, top: 300 }, win)).toEqual({ x: 236, y: 300, maxHeight: 254 });
    expect(placeAddMenu({ right: 900, top: 600 }, win)).toEqual({
      x: 1000 - 288 - 12,
      y: 700 - 254 - 12,
      maxHeight: 254,
    });
    expect(placeAddMenu({ right: 230, top: 50 }, { width: 400, height: 200 })).toEqual({
      x: 400 - 288 - 12,
      y: 12,
      maxHeight: 176,
    });
  });
});

describe('project names', () => {
  const boards = [
    { id: 'a', name: 'Roadmap' },
    { id: 'b', name: 'Office move ' },
  ];
  it.each([
    ['roadmap', undefined, true],
    ['  ROADMAP  ', undefined, true],
    ['office move', undefined, true],
    ['Roadmap 2', undefined, false],
    ['roadmap', 'a', false],
  ])('%j taken (except %s): %s', (name, except, want) => {
    expect(nameTaken(boards, name, except)).toBe(want);
  });
});

describe('favourites and folders', () => {
  it('toggles at the end and prunes boards that are gone', () => {
    expect(toggleFavourite(['a', 'b'], 'c')).toEqual(['a', 'b', 'c']);
    expect(toggleFavourite(['a', 'b', 'c'], 'b')).toEqual(['a', 'c']);
    expect(pruneFavourites(['a', 'gone', 'c'], [{ id: 'c' }, { id: 'a' }])).toEqual(['a', 'c']);
  });

  it('shows projects of a deleted folder unfiled and keeps every folder', () => {
    const boards = [{ id: 'p1' }, { id: 'p2' }, { id: 'p3' }];
    const folders = [
      { id: 'f1', name: 'Clients' },
      { id: 'f2', name: 'Empty' },
    ];
    const { byFolder, unfiled } = arrangeProjects(boards, folders, { p1: 'f1', p2: 'f-gone' });
    expect(byFolder.get('f1')).toEqual([{ id: 'p1' }]);
    expect(byFolder.get('f2')).toEqual([]);
    expect(unfiled).toEqual([{ id: 'p2' }, { id: 'p3' }]);
  });

  it.each([
    [0, ''],
    [-3, ''],
    [7, '7'],
    [99, '99'],
    [100, '99+'],
  ])('badge for %i reads %j', (n, want) => {
    expect(badgeText(n)).toBe(want);
  });
});
