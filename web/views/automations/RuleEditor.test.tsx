// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import type { Automation } from '../../board/types';
import { api } from '../../ipc/ipc';
import { bundleOf, col, group } from './fixtures';
import { RuleEditor } from './RuleEditor';

const COLUMNS = [
  col(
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
  ),
  col('n', 'number', 'Estimate', {}, 2),
  col('d', 'dropdown', 'Channel', { options: ['Blog', 'Email'] }, 3),
  col('due', 'date', 'Due', {}, 4),
  col('o', 'people', 'Owner', {}, 5),
];
const BUNDLE = bundleOf(COLUMNS, [group('g', 'Doing')], {
  people: [{ id: 'p1', name: 'Ana', email: '', avatar: '', color: '', tz: '', capacity_hours: 40 }],
});

let save: ReturnType<
  typeof vi.fn<(boardId: string, rule: Record<string, unknown>) => Promise<unknown>>
>;

beforeEach(() => {
  save = vi.fn(async () => 'id' as unknown);
  vi.spyOn(api, 'saveAutomation').mockImplementation(save);
  useBoard.setState({ refresh: vi.fn(async () => {}), say: vi.fn() });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function open(rule: Automation | null = null, signedIn = false) {
  const onClose = vi.fn();
  render(
    <RuleEditor bundle={BUNDLE} boardId="b" rule={rule} signedIn={signedIn} onClose={onClose} />,
  );
  return { onClose, dialog: screen.getByRole('dialog') };
}

const saved = () => save.mock.calls[0][1] as Record<string, unknown>;
const pick = (label: string | RegExp, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('the rule editor', () => {
  it('saves a stored rule with a retired step unchanged, keeping its id and switch', async () => {
    const rule: Automation = {
      id: 'r1',
      board_id: 'b',
      name: 'Old rule',
      trigger: { on: 'item_created' },
      conditions: [],
      actions: [{ type: 'notify', text: 'hi {name}' }],
      enabled: 0,
      last_run: null,
      run_count: 4,
    };
    const { onClose } = open(rule);
    expect(
      screen.getByRole('option', { name: 'notify (retired — pick a replacement)' }),
    ).toBeTruthy();
    expect(screen.getByText(/This action no longer does anything/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(save).toHaveBeenCalledWith('b', {
      id: 'r1',
      name: 'Old rule',
      trigger: { on: 'item_created' },
      conditions: [],
      actions: [{ type: 'notify', text: 'hi {name}' }],
      enabled: 0,
    });
  });

  it.each([
    [
      'Estimate',
      (s: typeof screen) => fireEvent.change(s.getByLabelText('Value'), { target: { value: '5' } }),
      5,
    ],
    [
      'Channel',
      (s: typeof screen) => fireEvent.change(s.getByLabelText('Value'), { target: { value: '1' } }),
      { selected: 'Email' },
    ],
    [
      'Status',
      (s: typeof screen) => fireEvent.change(s.getByLabelText('Value'), { target: { value: '1' } }),
      { id: 3 },
    ],
    [
      'Due',
      (s: typeof screen) => {
        fireEvent.click(s.getByRole('checkbox', { name: /today’s date/ }));
        fireEvent.change(s.getByLabelText('Date'), { target: { value: '2030-03-14' } });
      },
      { date: new Date(2030, 2, 14).getTime() },
    ],
  ])('writes a %s value in the shape its cells use', async (title, edit, value) => {
    open();
    pick('Step 1', 'set_column');
    pick('Which column should change?', title);
    edit(screen);
    fireEvent.click(screen.getByRole('button', { name: 'Create automation' }));
    await waitFor(() => expect(save).toHaveBeenCalled());
    expect(saved().actions).toEqual([{ type: 'set_column', column: title, value }]);
  });

  it('builds a rule over all three steps and names it from its sentence', async () => {
    open();
    pick('Starting event', 'column_changed');
    pick('Which column are we watching?', 'Channel');
    pick('Only when it becomes a specific value?', '0');
    fireEvent.click(screen.getByRole('button', { name: 'Add a condition' }));
    pick('Operator', 'not_empty');
    pick('Step 1', 'create_subitems');
    fireEvent.change(screen.getByLabelText('Subitem names, one per line'), {
      target: { value: ' Plan \n\n Ship ' },
    });
    const sentence = 'When Channel becomes "Blog" and Status is not empty, add 2 subitem(s).';
    expect(screen.getByText(sentence)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Create automation' }));
    await waitFor(() => expect(save).toHaveBeenCalled());
    expect(saved()).toEqual({
      name: sentence.slice(0, 60),
      trigger: { on: 'column_changed', column: 'Channel', to: { selected: 'Blog' } },
      conditions: [{ column: 'Status', op: 'not_empty', value: { id: 0 } }],
      actions: [{ type: 'create_subitems', names: ['Plan', 'Ship'] }],
      enabled: 1,
    });
  });

  it('compares a date condition with a fixed day, never the word "today"', async () => {
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Add a condition' }));
    pick('Condition column', 'Due');
    expect(screen.queryByRole('checkbox', { name: /today’s date/ })).toBeNull();
    fireEvent.change(screen.getAllByLabelText('Date')[0], { target: { value: '2030-03-14' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create automation' }));
    await waitFor(() => expect(save).toHaveBeenCalled());
    expect(saved().conditions).toEqual([
      { column: 'Due', op: 'eq', value: { date: new Date(2030, 2, 14).getTime() } },
    ]);
  });

  it.each([
    [false, ['Choose a person…', 'Ana'], 'p1'],
    [true, ['Choose a person…', 'Me (whoever is using this computer)', 'Ana'], 'me'],
  ])('signed in %s: the people offered and the default', (signedIn, options, person) => {
    open(null, signedIn);
    pick('Step 1', 'assign');
    const who = screen.getByLabelText('Who goes in it?') as HTMLSelectElement;
    expect(
      within(who)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(options);
    expect(who.value).toBe(person);
  });

  it('lists only the placeholders the runner fills', () => {
    open();
    pick('Step 1', 'add_update');
    const codes = Array.from(document.querySelectorAll('code')).map((c) => c.textContent);
    expect(codes).toEqual(['{name}', '{project}', '{owner}']);
  });
});

describe('group choices', () => {
  // The editor lists only the board's groups; a stored name it lacks is marked, not offered.
  it.each([
    ['Doing', false],
    ['Archive', true],
  ])('a stored move to %s is marked missing: %s', (title, missing) => {
    open({
      id: 'r',
      board_id: 'b',
      name: 'Move',
      trigger: { on: 'item_created' },
      conditions: [],
      actions: [{ type: 'move_to_group', group: title }],
      enabled: 1,
      last_run: null,
      run_count: 0,
    });
    const select = screen.getByLabelText('Move it into which group?') as HTMLSelectElement;
    const offered = Array.from(select.options)
      .filter((o) => !o.disabled)
      .map((o) => o.value);
    expect(offered).toEqual(['Doing']);
    expect(screen.queryByText(/This board has no group called/) !== null).toBe(missing);
  });
});
