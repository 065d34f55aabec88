// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mailLink, shownEmail } from '../emailDisplay';
import {
  LINKS_KEY,
  PEOPLE_KEY,
  list_people,
  people_summary,
  request_connection,
  respond_connection,
  shared_with,
} from '../people';
import {
  PresenceBook,
  lookup_presence,
  refresh_presence,
  reset_presence_for_tests,
  start_presence,
  subscribe_presence,
  watch_presence,
} from '../presence';
import { reset_reachability } from '../reachability';
import { TOKEN_KEY } from '../serverUser';
import { serverReply } from '../../tests/replies';
import { install_fake_fetch } from './fakeFetch';

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  reset_presence_for_tests();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('e-mail display', () => {
  it.each([
    ['ab@x.io', 'mask', 'a•••@x.io'],
    ['a@x.io', 'mask', '•••@x.io'],
    ['first.last@sub.x.io', 'mask', 'f•••@sub.x.io'],
    ['odd@name@x.io', 'mask', 'o•••@x.io'],
    ['abcdefghij', 'mask', '••••••'],
    ['ab', 'mask', '•••'],
    ['@x.io', 'mask', '•••••'],
    ['ab@x.io', 'hidden', 'Hidden'],
    ['ab@x.io', 'full', 'ab@x.io'],
    ['', 'full', ''],
  ] as const)('%j under %s shows %j', (address, policy, want) => {
    expect(shownEmail(address, policy)).toBe(want);
  });

  it.each([
    ['full', 'mailto:ab@x.io'],
    ['mask', null],
    ['hidden', null],
  ] as const)('offers a mail link under %s: %j', (policy, want) => {
    expect(mailLink('ab@x.io', policy)).toBe(want);
  });
});

describe('people while not signed in', () => {
  it('reads link states over the stored people and answers the summary from them', async () => {
    localStorage.setItem(
      PEOPLE_KEY,
      JSON.stringify([
        { id: 'a', name: 'Ann', role: 'Planner' },
        { id: 'b', name: 'Bo' },
        { id: 'c', name: 'Cy' },
        { name: 'no id' },
      ]),
    );
    localStorage.setItem(LINKS_KEY, JSON.stringify({ b: 'incoming', c: 'weird' }));
    localStorage.setItem('velora.nexa.threads', JSON.stringify([{}, {}]));
    expect((await list_people()).map((p) => [p.id, p.connection])).toEqual([
      ['a', 'none'],
      ['b', 'incoming'],
      ['c', 'none'],
    ]);
    const events: string[] = [];
    for (const n of ['velora:nexa-changed', 'velora:friends-changed', 'velora:server-changed'])
      window.addEventListener(n, () => events.push(n));
    await respond_connection('b', 'accept');
    await request_connection('a');
    await respond_connection('c', 'remove');
    expect(JSON.parse(localStorage.getItem(LINKS_KEY)!)).toEqual({
      b: 'connected',
      c: 'declined',
      a: 'outgoing',
    });
    expect(events).toHaveLength(9);
    expect(await people_summary()).toEqual({ threads: 2, pending_requests: 0, connections: 1 });
    expect(await shared_with('b')).toEqual({ projects: [], other_projects: 0, open_tasks: 0 });
  });
});

describe('people while signed in', () => {
  it('sends requests and answers to the server and reads its replies', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    const calls = install_fake_fetch((req) => {
      if (req.path.startsWith('/api/nexa/shared/')) return { body: serverReply('nexa-shared') };
      if (req.path === '/api/nexa/people') return { body: serverReply('nexa-people') };
      if (req.path === '/api/nexa/summary') return { body: serverReply('nexa-summary') };
      return { body: { ok: true } };
    });
    await request_connection('u 1');
    await respond_connection('u 1', 'block');
    // The owner shares "Roof repair" with the editor and sent them a task still open.
    expect(await shared_with('u 1')).toEqual({
      projects: [{ id: serverReply('boards-create').id, name: 'Roof repair' }],
      other_projects: 0,
      open_tasks: 1,
    });
    // One forum thread, one connection, nothing waiting.
    expect(await people_summary()).toEqual({ threads: 1, pending_requests: 0, connections: 1 });
    expect((await list_people()).map((p) => [p.name, p.connection])).toEqual([
      ['Admin User', 'none'],
      ['Editor User', 'connected'],
      ['Viewer User', 'none'],
    ]);
    expect(calls.slice(0, 3).map((c) => [c.method, c.path, c.body])).toEqual([
      ['POST', '/api/nexa/connections', { user_id: 'u 1' }],
      ['POST', '/api/nexa/connections/respond', { user_id: 'u 1', action: 'block' }],
      ['GET', '/api/nexa/shared/u%201', undefined],
    ]);
  });
});

describe('presence', () => {
  it('reads everyone by id and by name from any reply shape', () => {
    const entries = [
      { id: 'a', name: ' Ann Lee ', presence: 'away' },
      { id: 'b', name: 'Bo', status: 'busy' },
      { id: 'c', name: 'Cy', presence: 'sleeping' },
    ];
    for (const reply of [entries, { users: entries }, { people: entries }]) {
      const book = new PresenceBook();
      book.read(reply);
      expect(book.lookup('a')).toBe('away');
      expect(book.lookup('zz', 'ann lee')).toBe('away');
      expect(book.lookup('b')).toBe('busy');
      expect(book.lookup('c')).toBe('offline');
      expect(book.lookup('zz', 'Nobody')).toBeUndefined();
    }
  });

  it.each([
    [
      'nothing changed',
      [
        ['a', 'Ann', 'online'],
        ['b', 'Bo', 'away'],
      ],
      [],
    ],
    [
      'one changed, by id and name',
      [
        ['a', 'Ann', 'online'],
        ['b', 'Bo', 'busy'],
      ],
      ['b', 'n:bo'],
    ],
    ['one gone', [['a', 'Ann', 'online']], ['b', 'n:bo']],
    [
      'one new, named again',
      [
        ['a', 'ANN ', 'online'],
        ['b', 'Bo', 'away'],
        ['c', '', 'online'],
      ],
      ['c'],
    ],
    [
      'a repeated name, the last one kept',
      [
        ['a', 'Ann', 'online'],
        ['b', 'Bo', 'away'],
        ['d', 'Bo', 'busy'],
      ],
      ['d', 'n:bo'],
    ],
  ] as const)('a second reading with %s answers the changed keys', (_name, second, want) => {
    const reply = (list: readonly (readonly [string, string, string])[]) =>
      list.map(([id, name, presence]) => ({ id, name, presence }));
    const book = new PresenceBook();
    book.read(
      reply([
        ['a', 'Ann', 'online'],
        ['b', 'Bo', 'away'],
      ]),
    );
    expect([...book.read(reply(second))].sort()).toEqual(want);
    for (const [id, name, presence] of second) expect(book.lookup(id, name)).toBe(presence);
    if ((want as readonly string[]).includes('n:bo') && !second.some(([, name]) => name === 'Bo'))
      expect(book.lookup(null, 'Bo')).toBeUndefined();
  });

  it('tells only the watchers of people whose presence changed', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    let away = 'a';
    install_fake_fetch(() => ({
      body: ['a', 'b'].map((id) => ({
        id,
        name: id.toUpperCase(),
        presence: id === away ? 'away' : 'online',
      })),
    }));
    await refresh_presence();
    const told: string[] = [];
    const stops = [
      watch_presence('a', 'A', () => told.push('a')),
      watch_presence(null, 'b', () => told.push('b by name')),
      watch_presence('zz', null, () => told.push('zz')),
      subscribe_presence(() => told.push('any')),
    ];
    await refresh_presence();
    expect(told).toEqual([]);
    away = 'b';
    await refresh_presence();
    expect(told.sort()).toEqual(['a', 'a', 'any', 'b by name']);
    expect([lookup_presence('a'), lookup_presence(null, 'B')]).toEqual(['online', 'away']);
    stops.forEach((stop) => stop());
    away = 'a';
    await refresh_presence();
    expect(told).toHaveLength(4);
  });

  it('a refresh asked while a reading is out reads once more after it, and sees the change', async () => {
    vi.useFakeTimers();
    localStorage.setItem(TOKEN_KEY, 't');
    let presence = 'online';
    const calls = install_fake_fetch(() => ({
      body: { users: [{ id: 'b', name: 'B', presence }] },
      delayMs: 1_000,
    }));
    const first = refresh_presence();
    // The reading out has already been answered with what was true when it left.
    presence = 'away';
    const later = [refresh_presence(), refresh_presence()];
    await vi.advanceTimersByTimeAsync(1_000);
    await first;
    expect(lookup_presence('b')).toBe('online');
    await vi.advanceTimersByTimeAsync(1_000);
    await Promise.all(later);
    expect(lookup_presence('b')).toBe('away');
    expect(calls.filter((c) => c.path === '/api/chat/directory')).toHaveLength(2);
  });

  it('reports away while the window is hidden and online as soon as it shows again', async () => {
    vi.useFakeTimers();
    localStorage.setItem(TOKEN_KEY, 't');
    const calls = install_fake_fetch((req) =>
      req.path === '/api/chat/directory'
        ? { body: { users: [{ id: 'x', name: 'X', presence: 'online' }] } }
        : { body: { ok: true } },
    );
    let state: DocumentVisibilityState = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => state);
    const stop = start_presence();
    expect(start_presence()).toBe(stop);
    await vi.advanceTimersByTimeAsync(0);
    expect(lookup_presence('x')).toBe('online');
    state = 'hidden';
    await vi.advanceTimersByTimeAsync(45_000);
    state = 'visible';
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    window.dispatchEvent(new Event('beforeunload'));
    await vi.advanceTimersByTimeAsync(0);
    const beats = calls.filter((c) => c.path === '/api/chat/presence').map((c) => c.body);
    expect(beats).toEqual([
      { status: 'online' },
      { status: 'away' },
      { status: 'online' },
      { status: 'offline' },
    ]);
    stop();
  });

  it('keeps the old map when the directory fails and sends nothing while signed out', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    let fail = false;
    const calls = install_fake_fetch(() =>
      fail ? { status: 500 } : { body: [{ id: 'x', presence: 'busy' }] },
    );
    const stop = start_presence();
    await vi.waitFor(() => expect(lookup_presence('x')).toBe('busy'));
    stop();
    fail = true;
    const again = start_presence();
    await vi.waitFor(() => expect(calls.length).toBe(4));
    expect(lookup_presence('x')).toBe('busy');
    again();
    localStorage.removeItem(TOKEN_KEY);
    const before = calls.length;
    start_presence()();
    expect(calls.length).toBe(before);
  });
});
