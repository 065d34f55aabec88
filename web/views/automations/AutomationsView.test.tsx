// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import type { Automation } from '../../board/types';
import { api } from '../../ipc/ipc';
import { DialogHost } from '../../ui/Dialog';
import { AutomationsView, ranLine } from './AutomationsView';
import { bundleOf, col } from './fixtures';

const rule = (id: string, extra: Partial<Automation> = {}): Automation => ({
  id,
  board_id: 'b',
  name: `Rule ${id}`,
  trigger: { on: 'item_created' },
  conditions: [],
  actions: [{ type: 'archive' }],
  enabled: 1,
  last_run: null,
  run_count: 0,
  ...extra,
});

const say = vi.fn();
const refresh = vi.fn(async () => {});

function show(automations: Automation[]) {
  useBoard.setState({
    boardId: 'b',
    bundle: bundleOf([col('s', 'status', 'Status')], [], { automations }),
    say,
    refresh,
  });
  render(
    <>
      <AutomationsView />
      <DialogHost />
    </>,
  );
}

beforeEach(() => {
  say.mockClear();
  refresh.mockClear();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the automations list', () => {
  it('shows each rule with its sentence, count, tag and switch, and the switched-on total', () => {
    show([
      rule('a', { name: '', run_count: 1, last_run: Date.UTC(2026, 0, 2, 9, 30) }),
      rule('b', { enabled: 0, actions: [{ type: 'push_outbox' }] }),
    ]);
    const rows = screen.getAllByRole('listitem');
    expect(rows[0].textContent).toContain(
      'When an item is created, archive the item. · ran 1 time · last 02/01/2026, 09:30:00',
    );
    expect(within(rows[1]).getByText('retired action')).toBeTruthy();
    expect(rows[1].textContent).toContain('push_outbox (retired — does nothing). · ran 0 times');
    expect(within(rows[1]).getByRole('switch').getAttribute('title')).toBe('Switch on');
    expect(screen.getByText('1 of 2 switched on · Click a rule to edit it.')).toBeTruthy();
  });

  it('says so when there are no rules', () => {
    show([]);
    expect(screen.getByText('No automations yet.')).toBeTruthy();
    expect(screen.queryByText(/switched on/)).toBeNull();
  });

  it.each([
    [1_767_346_200, 'seconds from a team server'],
    [1_767_346_200_000, 'milliseconds from this computer'],
  ])('reads a last run of %i as %s', (lastRun) => {
    expect(ranLine({ run_count: 2, last_run: lastRun })).toBe(
      ' · ran 2 times · last 02/01/2026, 09:30:00',
    );
  });
});

describe('switching and deleting', () => {
  it('switching on runs both time commands at once and counts what fired', async () => {
    const toggle = vi.spyOn(api, 'toggleAutomation').mockResolvedValue(null);
    const time = vi.spyOn(api, 'runTimeAutomations').mockResolvedValue({ fired: ['x', 'y'] });
    const date = vi.spyOn(api, 'runDateAutomations').mockResolvedValue(5);
    show([rule('a', { enabled: 0 })]);
    fireEvent.click(screen.getByRole('switch'));
    await waitFor(() => expect(say).toHaveBeenCalledWith('“Rule a” on — ran 2 actions'));
    expect(toggle).toHaveBeenCalledWith('a', 1);
    expect(time).toHaveBeenCalledWith('b');
    expect(date).toHaveBeenCalledWith('b');
    expect(refresh).toHaveBeenCalled();
  });

  it.each([
    [0, { fired: [] }, '“Rule a” is on and watching for changes'],
    [1, null, '“Rule a” paused'],
  ])('switching a rule that is %i says the outcome', async (enabled, answer, text) => {
    vi.spyOn(api, 'toggleAutomation').mockResolvedValue(null);
    vi.spyOn(api, 'runTimeAutomations').mockResolvedValue(answer);
    vi.spyOn(api, 'runDateAutomations').mockRejectedValue('busy');
    show([rule('a', { enabled: enabled as 0 | 1 })]);
    fireEvent.click(screen.getByRole('switch'));
    await waitFor(() => expect(say).toHaveBeenCalledWith(text));
  });

  it('shows a failed switch as its error and changes nothing else', async () => {
    vi.spyOn(api, 'toggleAutomation').mockRejectedValue('no such table: automations');
    const time = vi.spyOn(api, 'runTimeAutomations');
    show([rule('a', { enabled: 0 })]);
    fireEvent.click(screen.getByRole('switch'));
    await waitFor(() => expect(say).toHaveBeenCalledWith('no such table: automations'));
    expect(time).not.toHaveBeenCalled();
  });

  it('deletes only after the confirmation', async () => {
    const del = vi.spyOn(api, 'deleteAutomation').mockResolvedValue(null);
    show([rule('a')]);
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const ask = await screen.findByRole('alertdialog', { name: 'Delete “Rule a”?' });
    fireEvent.click(within(ask).getByRole('button', { name: 'Cancel' }));
    expect(del).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    fireEvent.click(
      within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Delete' }),
    );
    await waitFor(() => expect(say).toHaveBeenCalledWith('Automation deleted'));
    expect(del).toHaveBeenCalledWith('a');
  });
});

describe('the quick dialog', () => {
  const statusCol = col(
    's',
    'status',
    'Status',
    {
      labels: [
        { id: 0, text: 'New' },
        { id: 3, text: 'Done' },
      ],
    },
    1,
  );
  const priority = col('p', 'priority', 'Priority', { labels: [{ id: 2, text: 'High' }] }, 2);

  // "More options…" carries on from the choices, it does not start over.
  it.each([
    [
      'Status changes to Done',
      'set priority to High',
      'When Status becomes "Done", set Priority to "High".',
    ],
    [
      'An item is created',
      'move it to the Handover group',
      'When an item is created, create the group "Handover" if needed and move it there.',
    ],
  ])('"More options…" after %s / %s opens the editor on that rule', (when, then, sentence) => {
    useBoard.setState({
      boardId: 'b',
      bundle: bundleOf([statusCol, priority], [], { automations: [] }),
      say,
      refresh,
    });
    render(<AutomationsView />);
    fireEvent.click(screen.getByRole('button', { name: /New automation/ }));
    fireEvent.change(screen.getByLabelText('When'), { target: { value: when } });
    fireEvent.change(screen.getByLabelText('Then'), { target: { value: then } });
    fireEvent.click(screen.getByText('More options…'));
    expect(screen.getByText('Build an automation')).toBeTruthy();
    expect(screen.getByText(sentence)).toBeTruthy();
  });
});
