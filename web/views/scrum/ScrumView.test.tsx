// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { CellIndex } from '../../board/cellIndex';
import { boardRecord, emptyBundle } from '../../board/testing/fakeApi';
import { testColumn, testItem } from '../../board/testing/records';
import type { BoardBundle } from '../../board/types';
import { api } from '../../ipc/ipc';
import {
  defaultStory,
  readScrumDocument,
  storeScrumDocument,
  emptyScrumDocument,
  type ScrumDocument,
  type Sprint,
  type Story,
} from '../../scrum/document';
import { askForm } from './Dialogs';
import { ScrumView } from './ScrumView';

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 0, 7, 10); // a Wednesday

const STATUS = testColumn('st', 'status', 'Status', {
  labels: [
    { id: 0, text: 'Not started' },
    { id: 1, text: 'Working on it' },
    { id: 2, text: 'Done' },
  ],
});

function bundle(ids: string[], cells: [string, number][] = []): BoardBundle {
  return {
    ...emptyBundle(boardRecord('b', 'Online shop redesign')),
    groups: [{ id: 'g', board_id: 'b', title: 'Group', color: '#123456', pos: 0, collapsed: 0 }],
    columns: [STATUS],
    items: ids.map((id, pos) => testItem(id, { name: `Story ${id}`, pos })),
    cells: cells.map(([item_id, id]) => ({ item_id, column_id: 'st', value: { id } })),
  };
}

const story = (patch: Partial<Story>): Story => ({
  ...defaultStory(1),
  criteria: [{ id: 'c', given: 'g', when: 'w', then: 't', met: false }],
  ...patch,
});
const sprint = (patch: Partial<Sprint>): Sprint => ({
  id: 's1',
  name: 'Sprint 1',
  goal: '',
  startAt: NOW - 2 * DAY,
  endAt: NOW + 5 * DAY,
  capacity: 0,
  state: 'active',
  committed: [],
  goals: [],
  wip: { doing: 2 },
  dod: [],
  ...patch,
});

function show(b: BoardBundle | null, doc?: Partial<ScrumDocument>) {
  if (doc) storeScrumDocument('b', { ...emptyScrumDocument(), ...doc });
  useBoard.setState({
    bundle: b,
    boardId: b ? 'b' : null,
    cellIndex: CellIndex.of(b?.cells ?? []),
  } as never);
  render(<ScrumView />);
}

const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name: new RegExp(name) }));
const dialog = () => screen.getByRole('dialog');
const doc = () => readScrumDocument('b');

function drag(id: string, lane: string) {
  const data: Record<string, string> = {};
  const dt = { setData: (t: string, v: string) => (data[t] = v), getData: (t: string) => data[t] };
  const card = document.querySelector(`.scrum-card[data-item-id="${id}"]`) as HTMLElement;
  const target = document.querySelector(`.scrum-lane[data-lane="${lane}"]`) as HTMLElement;
  fireEvent.dragStart(card, { dataTransfer: dt });
  fireEvent.dragOver(target, { dataTransfer: dt });
  fireEvent.drop(target, { dataTransfer: dt });
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  vi.spyOn(api, 'getBoard').mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the scrum frame', () => {
  it('asks for a project when none is open', () => {
    show(null);
    screen.getByText('Open a project to use Scrum.');
  });

  it('opens on the sprint board with the chip, and gives each tab a plain-text help title', () => {
    show(bundle(['a']), {
      sprints: [sprint({})],
      stories: { a: story({ sprintId: 's1', state: 'todo' }) },
    });
    screen.getByText('Sprint 1 · 5 days left');
    expect(screen.getByRole('tab', { name: /Sprint Board/ }).getAttribute('aria-selected')).toBe(
      'true',
    );
    tab('Backlog');
    fireEvent.click(screen.getByRole('button', { name: 'How this works' }));
    expect(within(dialog()).getByRole('heading').textContent).toBe('Backlog & story map');
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('numbers stories that have an entry but no key, and records today’s remaining points', () => {
    show(bundle(['a', 'b']), {
      keySeq: 4,
      sprints: [sprint({})],
      stories: { a: story({ points: 3, sprintId: 's1', state: 'todo' }), b: story({ keyNum: 2 }) },
    });
    expect([doc().stories.a.keyNum, doc().stories.b.keyNum, doc().keySeq]).toEqual([5, 2, 5]);
    expect(doc().snaps).toEqual([{ sprintId: 's1', day: '2026-01-07', remaining: 3, at: NOW }]);
    screen.getByText('OSR-5');
  });
});

describe('scrum dialogs', () => {
  it('keeps a form from confirming while a required field is blank, and Escape gives nothing', async () => {
    show(bundle([]), {});
    let answer: Promise<Record<string, string> | null> = Promise.resolve(null);
    act(() => {
      answer = askForm(
        'New epic',
        [{ key: 'name', label: 'Epic name', type: 'text', required: true }],
        'Create epic',
      );
    });
    const create = screen.getByRole('button', { name: 'Create epic' });
    expect([create.hasAttribute('disabled'), create.getAttribute('title')]).toEqual([
      true,
      'Still needed: Epic name',
    ]);
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    await expect(answer).resolves.toBeNull();
  });

  it('confirms with Enter in a field but not on Cancel', async () => {
    show(bundle([]), {});
    let answer: Promise<Record<string, string> | null> = Promise.resolve(null);
    act(() => {
      answer = askForm('Rename story', [
        { key: 'name', label: 'Story title', type: 'text', value: 'Old' },
      ]);
    });
    fireEvent.keyDown(screen.getByRole('button', { name: 'Cancel' }), { key: 'Enter' });
    expect(screen.queryByRole('dialog')).not.toBeNull();
    fireEvent.change(screen.getByLabelText('Story title'), { target: { value: 'New' } });
    fireEvent.keyDown(screen.getByLabelText('Story title'), { key: 'Enter' });
    await expect(answer).resolves.toEqual({ name: 'New' });
  });
});

describe('the sprint board', () => {
  it('refuses a card into a lane at its limit but lets one leave it', () => {
    show(bundle(['a', 'b', 'c']), {
      sprints: [sprint({})],
      stories: {
        a: story({ sprintId: 's1', state: 'doing' }),
        b: story({ sprintId: 's1', state: 'doing' }),
        c: story({ sprintId: 's1', state: 'todo' }),
      },
    });
    screen.getByText('At WIP limit');
    // Monday 5 Jan to Monday 12 Jan: six working days, counted from the dates.
    expect(document.querySelector('.scrum-board-head')?.textContent).toBe(
      'Sprint 1 · 6 working days',
    );
    drag('c', 'doing');
    expect(doc().stories.c.state).toBe('todo');
    drag('a', 'done');
    expect(doc().stories.a).toMatchObject({ state: 'done', doneAt: NOW });
    drag('c', 'doing');
    expect(doc().stories.c.state).toBe('doing');
  });

  it('quick-starts a sprint with each item in the lane of its status', async () => {
    show(
      bundle(
        ['a', 'b', 'c'],
        [
          ['a', 1],
          ['b', 2],
        ],
      ),
      { stories: { c: story({ points: 5 }) } },
    );
    fireEvent.click(
      screen.getByRole('button', { name: "Start a sprint with this project's items" }),
    );
    within(dialog()).getByText('Start Sprint 1?');
    within(dialog()).getByText(
      /^3 items will be committed to a two-week sprint \(10 working days\)/,
    );
    within(dialog()).getByText(
      '2 items have no story points yet and will count as zero until you estimate them. Click a card to add points.',
    );
    // The chip counts from when the sprint began, not from when the view was drawn.
    vi.setSystemTime(NOW + 20_000);
    await act(async () =>
      fireEvent.click(within(dialog()).getByRole('button', { name: 'Start sprint' })),
    );
    screen.getByText('Sprint 1 · 14 days left');
    const d = doc();
    expect(d.sprints[0]).toMatchObject({
      name: 'Sprint 1',
      state: 'active',
      endAt: NOW + 20_000 + 14 * DAY,
    });
    expect([d.stories.a.state, d.stories.b.state, d.stories.c.state]).toEqual([
      'doing',
      'done',
      'todo',
    ]);
    expect(d.sprints[0].committed).toEqual([
      { itemId: 'a', points: 0 },
      { itemId: 'b', points: 0 },
      { itemId: 'c', points: 5 },
    ]);
  });
});

describe('sprint planning guards', () => {
  it.each([
    ['an empty sprint', {}, 'Nothing committed yet'],
    ['unestimated stories', { a: story({ sprintId: 's2' }) }, 'Some stories have no estimate'],
  ])('stops %s before it starts', async (_, stories, title) => {
    show(bundle(['a']), {
      sprints: [sprint({ id: 's2', name: 'Sprint 2', state: 'planning' })],
      stories,
    });
    tab('Sprints');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Start sprint' })));
    within(dialog()).getByText(title);
    expect(doc().sprints[0].state).toBe('planning');
  });
});

describe('planning poker', () => {
  it('waits for the whole team, then reveals the spread, the outlier and the suggestion', async () => {
    show(bundle(['a']), { team: ['Alex', 'Priya', 'Sam', 'Jordan'], stories: { a: story({}) } });
    tab('Planning Poker');
    const card = (c: string) =>
      fireEvent.click(screen.getByRole('button', { name: c, exact: true } as never));
    for (const c of ['2', '3', '3']) card(c);
    const reveal = screen.getByRole('button', { name: 'Reveal (awaiting quorum)' });
    expect(reveal.hasAttribute('disabled')).toBe(true);
    screen.getByText('3 / 4 voted');
    card('8');
    fireEvent.click(screen.getByRole('button', { name: 'Reveal' }));
    screen.getByText('Spread 6');
    screen.getByText('1 outlier beyond one standard deviation — hear them before re-voting.');
    screen.getByText('2:00 discussion');
    fireEvent.click(screen.getByRole('button', { name: 'Accept 8 points' }));
    expect([doc().stories.a.points, doc().poker.a]).toEqual([8, undefined]);
  });
});

describe('backlog and story editor', () => {
  it('moves the last backlog card onto the first and renumbers the backlog from 1000', () => {
    show(bundle(['a', 'b', 'c']), {
      stories: { a: story({ rank: 10 }), b: story({ rank: 20 }), c: story({ rank: 30 }) },
    });
    tab('Backlog');
    const data: Record<string, string> = {};
    const dt = {
      setData: (t: string, v: string) => (data[t] = v),
      getData: (t: string) => data[t],
    };
    const at = (id: string) =>
      document.querySelector(`.scrum-bl-card[data-item-id="${id}"]`) as HTMLElement;
    fireEvent.dragStart(at('c'), { dataTransfer: dt });
    fireEvent.dragOver(at('a'), { dataTransfer: dt });
    fireEvent.drop(at('a'), { dataTransfer: dt });
    expect(['a', 'b', 'c'].map((id) => doc().stories[id].rank)).toEqual([2000, 3000, 1000]);
    const keys = [...document.querySelectorAll('.scrum-bl-card .scrum-bl-name')].map(
      (e) => e.textContent,
    );
    expect(keys).toEqual(['Story c', 'Story a', 'Story b']);
  });

  it('makes a story ready as its estimate and criteria are written', () => {
    show(bundle(['a']), { stories: { a: story({ criteria: [] }) } });
    tab('Backlog');
    fireEvent.click(screen.getByRole('button', { name: 'Story a' }));
    const editor = screen.getByRole('dialog', { name: 'Story editor' });
    within(editor).getByText('Not ready');
    expect(editor.querySelector('.scrum-lacks')?.textContent).toBe(
      'Still needed before this can be committed: No estimate  ·  No acceptance criteria',
    );
    fireEvent.click(within(editor).getByRole('button', { name: '5' }));
    fireEvent.click(within(editor).getByRole('button', { name: '+ Add criterion' }));
    fireEvent.change(within(editor).getByPlaceholderText('I choose Pay now'), {
      target: { value: 'I pay' },
    });
    within(editor).getByText('Ready for sprint');
    expect(doc().stories.a).toMatchObject({ points: 5, criteria: [{ when: 'I pay', met: false }] });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Story editor' })).toBeNull();
  });
});

describe('linked delivery task', () => {
  const other = (items: ReturnType<typeof testItem>[]) =>
    ({ ...bundle([]), items }) as unknown as BoardBundle;
  it.each([
    [
      'the task on another project',
      () => Promise.resolve(other([testItem('x', { name: 'Ship it' })])),
      'Ship it',
    ],
    [
      'a deleted task',
      () => Promise.resolve(other([testItem('x', { deleted_at: 5 })])),
      'link broken — task deleted',
    ],
    [
      'a project that cannot be read',
      () => Promise.reject(new Error('gone')),
      'link broken — project unavailable',
    ],
  ])('shows %s', async (_, answer, text) => {
    vi.mocked(api.getBoard).mockImplementation(answer as never);
    show(bundle(['a']), { stories: { a: story({ linkBoardId: 'other', linkItemId: 'x' }) } });
    tab('Backlog');
    fireEvent.click(screen.getByRole('button', { name: 'Story a' }));
    screen.getByText('Resolving…');
    await screen.findByText(text);
    expect(api.getBoard).toHaveBeenCalledWith('other');
  });

  it('reads a task on the open project from its bundle', () => {
    show(bundle(['a', 'b']), { stories: { a: story({ linkBoardId: 'b', linkItemId: 'b' }) } });
    tab('Backlog');
    fireEvent.click(screen.getByRole('button', { name: 'Story a' }));
    within(screen.getByRole('dialog', { name: 'Story editor' })).getByText('Story b');
    expect(api.getBoard).not.toHaveBeenCalled();
  });
});
