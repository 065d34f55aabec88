// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useBoard } from '../../../board/board';
import { api } from '../../../ipc/ipc';
import { useDialogQueue } from '../../../ui/Dialog';
import { BudgetCard } from './BudgetCard';
import { ProgrammesView, type ProgrammeData } from './ProgrammesView';
import type { Programme, ProjectFacts } from './figures';
import { useProgrammes } from './store';
import { NOW, late, projectFacts } from './testing/facts';

const HOSTILE = '<img src=x onerror="alert(1)">';

const project = (id: string, name: string, extra: Partial<ProjectFacts> = {}) =>
  projectFacts({ id, name, icon: '', color: '' }, { total: 4, pct: 50, ...extra });

const row = (id: string, name: string, board_ids: string[], archived = 0) => ({
  id,
  name,
  color: '',
  description: '',
  board_ids,
  archived,
  created_at: 1,
  pos: 1,
});

const data: ProgrammeData = {
  projects: [project('a', HOSTILE), project('b', 'Beta', { overdue: late(1) })],
  raid: new Map(),
  ready: true,
};

let rows: ReturnType<typeof row>[];

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  rows = [row('p1', HOSTILE, ['a']), row('p2', 'Old', ['a', 'b'], 1)];
  vi.spyOn(api, 'programmesList').mockImplementation(async () => rows);
  useProgrammes.setState({ list: [], loaded: false, error: null, busy: false });
  useBoard.setState({ toast: null } as never);
  useDialogQueue.setState({ queue: [] });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const view = () =>
  render(<ProgrammesView data={data} now={NOW} grid={() => <div data-testid="grid" />} />);

it('lists active programmes, keeps archived ones apart and draws names as text', async () => {
  const { container } = view();
  const archive = await screen.findByTestId('archived-programmes');
  expect(within(archive).getByText('Old')).toBeTruthy();
  expect(within(archive).getByText('2 projects · archived')).toBeTruthy();
  // The hostile name shows as its characters, in the card and in the table, never as markup.
  expect(screen.getAllByText(HOSTILE).length).toBeGreaterThanOrEqual(2);
  expect(container.querySelector('img')).toBeNull();
  const card = container.querySelector('.pg-card[data-programme="p1"]') as HTMLElement;
  expect(within(card).getByText('1 project')).toBeTruthy();
  expect(within(card).getByText('Not set')).toBeTruthy();
});

it('keeps the page as it was and shows the message when a change fails', async () => {
  sessionStorage.setItem('velora.prog-open', 'p1');
  vi.spyOn(api, 'programmeSave').mockRejectedValue('database is locked');
  const { container } = view();
  await waitFor(() =>
    expect(container.querySelector('.pg-page[data-programme="p1"]')).not.toBeNull(),
  );
  expect(sessionStorage.getItem('velora.prog-open')).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
  await screen.findByText('Programmes: database is locked');
  expect(container.querySelector('.pg-page[data-programme="p1"]')).not.toBeNull();
  expect(api.programmeSave).toHaveBeenCalledWith(
    expect.objectContaining({ id: 'p1', board_ids: [], name: HOSTILE }),
  );
});

it('shows a hand-set status until it is worked out from overdue items again', async () => {
  rows = [row('p1', 'North', ['a', 'b'])];
  sessionStorage.setItem('velora.prog-open', 'p1');
  const { container } = view();
  const chip = () => (container.querySelector('.pg-banner .pg-chip') as HTMLElement).textContent;
  await waitFor(() => expect(container.querySelector('.pg-banner .pg-chip')).not.toBeNull());
  // Beta has one overdue item.
  expect(chip()).toBe('At risk');
  const pickStatus = (label: string) => {
    fireEvent.click(screen.getByRole('button', { name: 'Programme status' }));
    fireEvent.click(screen.getByRole('menuitem', { name: new RegExp(`${label}$`) }));
  };
  pickStatus('Off track');
  expect(chip()).toBe('Off track');
  expect(localStorage.getItem('velora.prograg.p1')).toBe('off');
  pickStatus('Work it out from overdue items');
  expect(chip()).toBe('At risk');
  expect(localStorage.getItem('velora.prograg.p1')).toBeNull();
});

it('creates a programme with no projects, then opens it with the chooser', async () => {
  vi.spyOn(api, 'programmeSave').mockImplementation(async () => {
    rows = [...rows, row('p9', 'Depots', [])];
    return 'p9';
  });
  const { container } = view();
  await screen.findByTestId('archived-programmes');
  fireEvent.click(screen.getAllByRole('button', { name: 'New programme' })[0]);
  const ask = useDialogQueue.getState().queue[0];
  expect(ask).toMatchObject({ title: 'New programme', confirmText: 'Create programme' });
  await act(async () => (ask as { resolve: (v: string) => void }).resolve('Depots'));
  expect(api.programmeSave).toHaveBeenCalledWith({ name: 'Depots', board_ids: [] });
  await screen.findByText('Projects in “Depots”');
  expect(screen.getByText('0 of 2 selected')).toBeTruthy();
  expect(container.querySelector('.pg-page[data-programme="p9"]')).not.toBeNull();
});

it('counts every open risk of its projects in the tile and lists the six worst', async () => {
  rows = [row('p1', 'North', ['a'])];
  sessionStorage.setItem('velora.prog-open', 'p1');
  const entry = (id: string, impact: number, likelihood: number, status = 'open', board = 'a') => ({
    id,
    board_id: board,
    kind: 'risk',
    title: `Risk ${id}`,
    description: '',
    owner: 'Ann Lee',
    impact,
    likelihood,
    status,
    mitigation: '',
    due: null,
  });
  const raid = new Map([
    [
      'a',
      [
        entry('r1', 1, 1),
        entry('r2', 5, 3, 'Mitigating'),
        entry('r3', 2, 4),
        entry('r4', 1, 2),
        entry('r5', 3, 3),
        entry('r6', 1, 3),
        entry('r7', 2, 2),
        entry('shut', 5, 5, 'closed'),
      ],
    ],
    ['b', [entry('elsewhere', 5, 5, 'open', 'b')]],
  ]);
  const { container } = render(
    <ProgrammesView data={{ ...data, raid }} now={NOW} grid={() => null} />,
  );
  await waitFor(() => expect(container.querySelector('.pg-page')).not.toBeNull());
  const tile = screen.getByText('Open risks').closest('.pg-tile') as HTMLElement;
  expect(within(tile).getByText('7')).toBeTruthy();
  const list = screen.getByText('Programme risks').closest('.pg-panel') as HTMLElement;
  const items = [...list.querySelectorAll('li')].map((li) => li.textContent);
  // Severity 15, 9, 8, 4, 3, 2: r1 (1) is left out.
  expect(items).toEqual([
    'CriticalRisk r2AL',
    'HighRisk r5AL',
    'MediumRisk r3AL',
    'MediumRisk r7AL',
    'LowRisk r6AL',
    'LowRisk r4AL',
  ]);
});

const prog = (extra: Partial<Programme> = {}): Programme => ({
  id: 'p1',
  name: 'North',
  description: '',
  color: '',
  board_ids: ['a'],
  archived: false,
  created_at: 0,
  ...extra,
});

it('saves a typed programme budget locally and to the backend; a failure says so', async () => {
  vi.spyOn(api, 'costRollup').mockResolvedValue({ budget: 0, total_cost: 0, currency: 'GBP' });
  const save = vi.spyOn(api, 'programmeSave').mockResolvedValue('p1');
  render(<BudgetCard programmes={[prog()]} projects={data.projects} />);
  const setBudget = async (typed: string) => {
    fireEvent.click((await screen.findAllByRole('button', { name: /Set budget|£/ }))[0]);
    const box = screen.getByPlaceholderText('Budget');
    fireEvent.change(box, { target: { value: typed } });
    fireEvent.keyDown(box, { key: 'Enter' });
  };
  await setBudget('£1,250.50');
  await waitFor(() => expect(save).toHaveBeenCalledTimes(1));
  expect(save.mock.calls[0][0]).toMatchObject({ id: 'p1', budget: 1250.5, spent: 0 });
  expect(JSON.parse(localStorage.getItem('velora.progbud.p1') ?? 'null')).toEqual({
    budget: 1250.5,
    spent: 0,
  });
  expect(screen.getByText('· programme budget', { exact: false })).toBeTruthy();

  save.mockRejectedValueOnce('offline');
  await setBudget('abc');
  await waitFor(() =>
    expect(useBoard.getState().toast).toBe('Could not save the programme budget: offline'),
  );
  expect(JSON.parse(localStorage.getItem('velora.progbud.p1') ?? 'null')).toEqual({
    budget: 0,
    spent: 0,
  });
});

it("saves a project budget in that board's currency and fetches only its roll-up again", async () => {
  const answers: Record<string, { budget: number; total_cost: number; currency: string }> = {
    c: { budget: 0, total_cost: 10, currency: 'EUR' },
    d: { budget: 250, total_cost: 0, currency: 'EUR' },
  };
  const rollup = vi.spyOn(api, 'costRollup').mockImplementation(async (id) => answers[id]);
  const setBudget = vi.spyOn(api, 'setBoardBudget').mockImplementation(async (id, n) => {
    answers[id] = { ...answers[id], budget: n ?? 0 };
    return null;
  });
  const projects = [project('c', 'Cee'), project('d', 'Dee')];
  const { container } = render(
    <BudgetCard programmes={[prog({ id: 'p7', board_ids: ['c', 'd'] })]} projects={projects} />,
  );
  await screen.findByText('€10.00 of €250.00');
  const rowC = container.querySelector('.pg-bud-row[data-project="c"]') as HTMLElement;
  fireEvent.click(within(rowC).getByRole('button', { name: 'Set budget' }));
  const box = screen.getByPlaceholderText('Budget');
  fireEvent.change(box, { target: { value: '€1,000' } });
  fireEvent.blur(box);
  await screen.findByText('€10.00 of €1,250');
  expect(setBudget).toHaveBeenCalledExactlyOnceWith('c', 1000, 'EUR');
  expect(rollup.mock.calls.map((c) => c[0]).sort()).toEqual(['c', 'c', 'd']);

  setBudget.mockRejectedValueOnce('no such board');
  fireEvent.click(within(rowC).getByRole('button', { name: '€1,000' }));
  fireEvent.keyDown(screen.getByPlaceholderText('Budget'), { key: 'Escape' });
  expect(setBudget).toHaveBeenCalledTimes(1);
  fireEvent.click(within(rowC).getByRole('button', { name: '€1,000' }));
  fireEvent.keyDown(screen.getByPlaceholderText('Budget'), { key: 'Enter' });
  await waitFor(() =>
    expect(useBoard.getState().toast).toBe('Could not save the budget: no such board'),
  );
});
