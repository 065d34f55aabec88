import { describe, expect, it } from 'vitest';
import {
  arrangeProjects,
  avatarLetter,
  badgeText,
  nameTaken,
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
