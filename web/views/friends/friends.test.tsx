// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { shared_with, type Person, type SharedWith } from '../../team-server/people';
import { reset_presence_for_tests } from '../../team-server/presence';
import { TOKEN_KEY } from '../../team-server/serverUser';
import { install_fake_fetch } from '../../team-server/tests/fakeFetch';
import { serverReply } from '../../tests/replies';
import { FriendsView } from './FriendsView';
import { TAB_KEY, people_by_name, removal_lines, visible_people } from './logic';
import { type RemoveDeps, remove_connection } from './removeConnection';

const person = (id: string, name: string, connection: Person['connection'], role = ''): Person => ({
  id,
  name,
  role,
  connection,
});

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  reset_presence_for_tests();
});
afterEach(() => vi.unstubAllGlobals());

describe('what a tab lists', () => {
  const people = [
    person('1', 'zoe', 'connected', 'Site Lead'),
    person('2', 'Adam', 'incoming', 'Planner'),
    person('3', 'mia', 'connected', 'Surveyor'),
  ];
  it.each([
    ['all', '', ['Adam', 'mia', 'zoe']],
    ['connected', '', ['mia', 'zoe']],
    ['incoming', '', ['Adam']],
    ['outgoing', '', []],
    ['all', 'PLAN', ['Adam']],
    ['all', ' lead ', ['zoe']],
  ] as const)('%s searching %j shows %j', (tab, search, want) => {
    expect(visible_people(people, tab, search).map((p) => p.name)).toEqual(want);
    // The page sorts once and filters the sorted list on each keystroke: the same rows.
    const sorted = people_by_name(people);
    expect(visible_people(sorted, tab, search, true).map((p) => p.name)).toEqual(want);
  });
});

describe('removal question lines', () => {
  it.each<[SharedWith, string[]]>([
    [{ projects: [], other_projects: 0, open_tasks: 0 }, []],
    [
      {
        projects: [
          { id: 'a', name: 'Roof' },
          { id: 'b', name: 'Walls' },
        ],
        other_projects: 1,
        open_tasks: 1,
      },
      [
        'Projects you share: Roof, Walls.',
        '1 other shared project cannot be changed by you, because you do not manage it.',
        '1 open task between you will stay as they are.',
      ],
    ],
    [
      { projects: [], other_projects: 3, open_tasks: 2 },
      [
        '3 other shared projects cannot be changed by you, because you do not manage them.',
        '2 open tasks between you will stay as they are.',
      ],
    ],
  ])('%j', (shared, want) => {
    expect(removal_lines(shared)).toEqual([
      ...want,
      'You will not be able to message, tag or assign new work to each other.',
    ]);
  });
});

describe("removal question lines from the server's own reply", () => {
  it('names the shared project and the open task between the two', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    install_fake_fetch(() => ({ body: serverReply('nexa-shared') }));
    expect(removal_lines(await shared_with('u'))).toEqual([
      'Projects you share: Roof repair.',
      '1 open task between you will stay as they are.',
      'You will not be able to message, tag or assign new work to each other.',
    ]);
  });
});

describe('removing a connection', () => {
  function deps(answers: boolean[], refuse: string[] = []) {
    const asked: string[] = [];
    const removed: string[] = [];
    let responded = 0;
    const d: RemoveDeps = {
      shared: async () => ({
        projects: [
          { id: 'p1', name: 'Roof' },
          { id: 'p2', name: 'Walls' },
        ],
        other_projects: 0,
        open_tasks: 0,
      }),
      ask: async (title) => {
        asked.push(title);
        return answers.shift() ?? false;
      },
      respond: async () => {
        responded += 1;
      },
      removeMember: async (board) => {
        if (refuse.includes(board)) throw new Error('refused');
        removed.push(board);
      },
    };
    return { d, asked, removed, responded: () => responded };
  }

  it('asks twice; declining the second keeps them on the projects but ends the connection', async () => {
    const t = deps([true, false]);
    expect(await remove_connection('u', 'Bo', t.d)).toEqual({ removed: true });
    expect(t.asked).toEqual(['Remove Bo as a connection?', 'Remove Bo from 2 shared projects?']);
    expect(t.responded()).toBe(1);
    expect(t.removed).toEqual([]);
  });

  it('cancelling the first question changes nothing', async () => {
    const t = deps([false]);
    expect(await remove_connection('u', 'Bo', t.d)).toEqual({ removed: false });
    expect(t.responded()).toBe(0);
  });

  it('says how many project removals were refused', async () => {
    const t = deps([true, true], ['p2']);
    expect(await remove_connection('u', 'Bo', t.d)).toEqual({
      removed: true,
      warning: 'Could not remove Bo from 1 project(s).',
    });
    expect(t.removed).toEqual(['p1']);
  });

  it('a failed read of what is shared asks once, as nothing shared', async () => {
    const t = deps([true]);
    t.d.shared = async () => {
      throw new Error('down');
    };
    expect(await remove_connection('u', 'Bo', t.d)).toEqual({ removed: true });
    expect(t.asked).toHaveLength(1);
  });
});

describe('FriendsView', () => {
  it('opens on the tab left for it, acts on a request and shows the empty text', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    sessionStorage.setItem(TAB_KEY, 'incoming');
    let state = 'incoming';
    const calls = install_fake_fetch((req) => {
      if (req.path === '/api/nexa/people')
        return { body: { people: [{ id: 'u', name: 'Una', role: '', connection: state }] } };
      if (req.path === '/api/nexa/connections/respond') state = 'connected';
      return { body: { ok: true } };
    });
    render(<FriendsView />);
    expect(sessionStorage.getItem(TAB_KEY)).toBeNull();
    await screen.findByText('Una');
    expect(screen.getByText('Colleague')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Accept' }));
    await screen.findByText('You are now connected with Una');
    await screen.findByText('No requests waiting.');
    expect(calls.some((c) => c.path === '/api/nexa/connections/respond')).toBe(true);
    fireEvent.click(screen.getByRole('tab', { name: /My connections/ }));
    await screen.findByText('✓ Connected');
  });

  it('shows the load failure', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    install_fake_fetch(() => ({ status: 500, body: {} }));
    render(<FriendsView />);
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Server error 500'));
  });

  it('draws a first stretch of a long list, the next as its end comes near, and starts again on a keystroke', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    let seen = (): void => undefined;
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(private report: (e: { isIntersecting: boolean }[]) => void) {}
        observe() {
          seen = () => act(() => this.report([{ isIntersecting: true }]));
        }
        disconnect() {}
      },
    );
    const people = Array.from({ length: 150 }, (_, i) => ({
      id: 'p' + i,
      name: 'Person ' + String(i).padStart(3, '0'),
      role: i % 2 ? 'Engineer' : '',
      connection: 'none',
    }));
    install_fake_fetch(() => ({ body: { people } }));
    render(<FriendsView />);
    await screen.findByText('Person 000');
    const rows = () => [...document.querySelectorAll('.friends-row b')].map((b) => b.textContent);
    expect(rows()).toHaveLength(60);
    seen();
    expect(rows()).toHaveLength(120);
    seen();
    expect(rows()).toHaveLength(150);
    expect(rows().at(-1)).toBe('Person 149');
    expect(document.querySelector('.friends-more')).toBeNull();
    // The tab still counts everyone; a search starts from its first stretch.
    expect(screen.getByRole('tab', { name: /Everyone/ }).textContent).toBe('Everyone150');
    fireEvent.change(screen.getByPlaceholderText('Search people or roles…'), {
      target: { value: 'engineer' },
    });
    expect(rows()).toHaveLength(60);
    expect(rows()[0]).toBe('Person 001');
  });
});
