// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { boardRecord, emptyBundle } from '../../board/testing/fakeApi';
import { testColumn, testItem } from '../../board/testing/records';
import { useBoard } from '../../board/board';
import { api } from '../../ipc/ipc';
import { normalise_announcement, normalise_task } from '../../team-server/bulletinRecords';
import { server_request } from '../../team-server/serverRequest';
import { WIDGETS } from './grid/catalogue';
import { HomeGrid, HomePage } from './HomePage';
import { LIVE_NUDGE_MS } from './liveNudge';
import { loadHome, resetHomeCache, useHomeData } from './loader';

vi.mock('../../team-server/serverRequest', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../team-server/serverRequest')>()),
  server_request: vi.fn(),
}));

const NOW = new Date(2026, 2, 11, 12).getTime();
const at = (d: number, h = 17) => new Date(2026, 2, d, h).getTime();
const signIn = () => localStorage.setItem('velora.server.token', 'tok');
const projectNames = (root: HTMLElement) =>
  [...root.querySelectorAll('.hc-project-name')].map((e) => e.textContent);

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  resetHomeCache();
  vi.mocked(server_request).mockReset();
  vi.spyOn(api, 'notesList').mockResolvedValue([]);
  vi.spyOn(api, 'programmesList').mockResolvedValue([]);
  vi.spyOn(api, 'listRaid').mockResolvedValue([]);
  vi.spyOn(api, 'listBaselines').mockResolvedValue([]);
  vi.spyOn(api, 'getBoard').mockImplementation((id: string) =>
    Promise.resolve(emptyBundle(boardRecord(id, `Project ${id}`))),
  );
  localStorage.setItem(
    'velora.home-widgets.v10b',
    JSON.stringify(Object.fromEntries(WIDGETS.map((w) => [w.key, true]))),
  );
  useBoard.setState({ boards: ['mine', 'owned', 'shared'].map((id) => boardRecord(id)) });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useBoard.setState({ boards: [] });
  vi.restoreAllMocks();
});

const serverBoards = {
  boards: [
    { id: 'mine', is_mine: true, your_role: 'owner' },
    { id: 'owned', is_mine: false, your_role: 'owner' },
    { id: 'shared', is_mine: false, your_role: 'editor' },
  ],
};

describe('the board list of Home', () => {
  it.each([
    [
      'signed in: the boards the user owns',
      true,
      () => Promise.resolve(serverBoards),
      ['mine', 'owned'],
    ],
    [
      'signed in, the server list failing: every board',
      true,
      () => Promise.reject(new Error('down')),
      null,
    ],
    ['on this computer alone: every board', false, () => Promise.resolve(serverBoards), null],
  ])('%s', async (_name, signedIn, answer, own) => {
    if (signedIn) signIn();
    vi.mocked(server_request).mockImplementation(answer);
    const data = await loadHome(true);
    // Every board still loads: the user's work lies on boards of others too.
    expect(data?.bundles.map((b) => b.board.id)).toEqual(['mine', 'owned', 'shared']);
    const got = useHomeData.getState().ownBoards;
    expect(got ? [...got] : null).toEqual(own);
    if (!signedIn) expect(server_request).not.toHaveBeenCalled();
  });

  it('draws only the own projects, and says so when the user owns none', async () => {
    signIn();
    vi.mocked(server_request).mockResolvedValue(serverBoards);
    const page = render(<HomePage mode="home" />);
    await screen.findAllByText('Project mine');
    const tiles = page.container.querySelector('[data-widget="projects"]') as HTMLElement;
    expect(projectNames(tiles)).toEqual(['Project mine', 'Project owned']);
    page.unmount();

    // Someone who owns none but has work in a teammate's project is told so, not sent to
    // create their first.
    resetHomeCache();
    useBoard.setState({ boards: [boardRecord('shared')] });
    vi.mocked(api.getBoard).mockImplementation((id: string) =>
      Promise.resolve({
        ...emptyBundle(boardRecord(id, `Project ${id}`)),
        columns: [testColumn('pe', 'people', 'Owner')],
        items: [testItem('i1'), testItem('i2')],
        cells: [{ item_id: 'i1', column_id: 'pe', value: { ids: ['u-me'] } }],
      }),
    );
    vi.mocked(server_request).mockResolvedValue({
      boards: [{ id: 'shared', your_role: 'editor' }],
    });
    render(<HomePage mode="home" me={{ userId: 'u-me' }} />);
    await screen.findByText(
      'You own no projects on this server yet. You are in 1 shared project of your teammates, ' +
        'with 1 item assigned to you: open My work to see it. A project you create yourself ' +
        'sums up here, with its progress, due dates and team workload.',
    );
    expect(screen.getByRole('button', { name: 'Open my work' })).toBeTruthy();
  });
});

describe('Home after a live event', () => {
  it.each(['velora:notify', 'velora:server-changed', 'velora:board-event'])(
    '%s reloads the cards once, 400 ms after a burst begins',
    async (event) => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
      const heard: string[] = [];
      const listen = (e: Event) => heard.push(e.type);
      window.addEventListener('velora:bulletin-changed', listen);
      window.addEventListener('velora:notes-changed', listen);
      try {
        const page = render(<HomePage mode="home" />);
        act(() => {
          window.dispatchEvent(new CustomEvent(event));
          vi.advanceTimersByTime(100);
          window.dispatchEvent(new CustomEvent(event));
          vi.advanceTimersByTime(LIVE_NUDGE_MS - 101);
        });
        expect(heard).toEqual([]);
        act(() => vi.advanceTimersByTime(1));
        expect(heard).toEqual(['velora:bulletin-changed', 'velora:notes-changed']);
        // Once Home is gone, live events leave the cards alone.
        page.unmount();
        window.dispatchEvent(new CustomEvent(event));
        vi.advanceTimersByTime(LIVE_NUDGE_MS);
        expect(heard).toHaveLength(2);
      } finally {
        window.removeEventListener('velora:bulletin-changed', listen);
        window.removeEventListener('velora:notes-changed', listen);
      }
    },
  );
});

describe('the task and announcement cards while signed in', () => {
  const team = {
    me: 'me',
    tasks: [
      {
        id: 't1',
        title: 'Pour the slab',
        creator_id: 'bo',
        creator_name: 'Bo',
        assignee_id: 'me',
        due_at: at(9),
        created_at: at(1),
      },
      {
        id: 't2',
        title: 'Check the drawings',
        creator_id: 'me',
        assignee_id: 'bo',
        assignee_name: 'Bo Day',
        due_at: at(13),
        created_at: at(2),
      },
      {
        id: 't3',
        title: 'Book the crane',
        creator_id: 'me',
        assignee_id: 'bo',
        assignee_name: 'Bo Day',
        status: 'done',
        completed_at: at(4),
        created_at: at(3),
      },
    ].map(normalise_task),
    announcements: [normalise_announcement({ id: 'a1', title: 'Town hall', event_at: at(20, 10) })],
  };

  it('feeds the greeting, the sent tasks, the activity and the calendar', () => {
    act(() =>
      useHomeData.setState({
        data: {
          bundles: [emptyBundle(boardRecord('mine'))],
          at: NOW,
          raid: new Map(),
          drift: new Map(),
        },
      }),
    );
    const setView = vi.fn();
    useBoard.setState({ setView });
    const { container } = render(
      <HomeGrid
        scope="__all"
        mode="home"
        team={team}
        greeting={{ text: 'Good afternoon', name: 'Ann', myOpen: 1, myOverdue: 1 }}
      />,
    );
    const card = (key: string) => container.querySelector(`[data-widget="${key}"]`) as HTMLElement;
    expect(within(card('greet')).getByText(/1 of your open tasks is also past due\./)).toBeTruthy();
    const sent = [...card('sent').querySelectorAll('.hc-row-name')].map((e) => e.textContent);
    expect(sent).toEqual(['Check the drawings', 'Book the crane']);
    const events = [...card('act').querySelectorAll('.hc-row')].map(
      (r) =>
        r.querySelector('.ui-pill')?.textContent +
        ' ' +
        r.querySelector('.hc-row-name')?.textContent,
    );
    expect(events).toEqual([
      'completed Book the crane',
      'sent Book the crane',
      'sent Check the drawings',
      'sent Pour the slab',
    ]);
    // A completed task opens in the completed list.
    fireEvent.click(within(card('sent')).getByText('Book the crane'));
    expect(sessionStorage.getItem('velora.task-open')).toBe('t3');
    expect(sessionStorage.getItem('velora.task-done')).toBe('1');
    expect(setView).toHaveBeenLastCalledWith('tasks');
    // The overdue task marks its day late on the calendar.
    const ninth = within(card('cal')).getByRole('button', { name: /^9/ });
    expect(ninth.className).toContain('late');
    fireEvent.click(ninth);
    fireEvent.click(within(card('cal')).getByText('Pour the slab'));
    expect(sessionStorage.getItem('velora.task-open')).toBe('t1');
  });

  it('stay empty without the team data', () => {
    act(() =>
      useHomeData.setState({
        data: {
          bundles: [emptyBundle(boardRecord('mine'))],
          at: NOW,
          raid: new Map(),
          drift: new Map(),
        },
      }),
    );
    const { container } = render(<HomeGrid scope="__all" mode="home" />);
    expect(container.querySelector('[data-widget="sent"]')?.textContent).toContain(
      'You have not sent any tasks.',
    );
    expect(container.querySelector('[data-widget="act"]')?.textContent).toContain(
      'No task activity yet.',
    );
  });
});
