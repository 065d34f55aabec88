// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { ImportMappingDialog, type CurrentBoard } from './ImportMappingDialog';
import type { ImportMapping } from './importMapping';
import type { PlanTask } from './plan';
import { planTask, projectPlan } from './testing/planParts';

afterEach(cleanup);

const task = (id: string, extra: Partial<PlanTask> = {}) =>
  planTask(id, { name: `Task ${id}`, ...extra });
const plan = projectPlan({
  name: 'Racking',
  tasks: [
    task('1', { notes: 'first', percentComplete: 50 }),
    task('2', { notes: 'second' }),
    task('3', { notes: 'first' }),
  ],
  deps: [{ predId: '1', succId: '2', type: 'FS', lagDays: 0 }],
});
const board: CurrentBoard = {
  id: 'b1',
  name: 'Office',
  columns: [
    { id: 'c-notes', title: 'Remarks', type: 'text' },
    { id: 'c-stars', title: 'Stars', type: 'rating' },
    { id: 'c-date', title: 'Due', type: 'date' },
  ],
};

function show(current: CurrentBoard | null = board, busy = false) {
  const onRun = vi.fn<(m: ImportMapping) => void>();
  const onCancel = vi.fn();
  render(
    <ImportMappingDialog
      plan={plan}
      warnings={['w1', 'w2', 'w3', 'w4']}
      fileName="racking.xml"
      current={current}
      busy={busy}
      onCancel={onCancel}
      onRun={onRun}
    />,
  );
  const row = (key: string) => document.querySelector(`tr[data-field="${key}"]`) as HTMLElement;
  const importButton = () => screen.getByRole('button', { name: /^Import \d|Importing/ });
  return { onRun, onCancel, row, importButton };
}

describe('the import mapping dialog', () => {
  it('shows what the file holds and suggests a mapping', () => {
    const { row, importButton } = show();
    const dialog = screen.getByRole('dialog', { name: 'Import mapping' });
    expect(within(dialog).getByText(/3 items and 1 links found in/)).toBeTruthy();
    expect(within(dialog).queryByText('w4')).toBeNull();
    expect(within(dialog).getByText('w3')).toBeTruthy();
    expect(within(row('notes')).getByText('3 of 3')).toBeTruthy();
    expect(within(row('notes')).getByText('first · second')).toBeTruthy();
    expect(within(row('cost')).getByText('empty')).toBeTruthy();
    expect(screen.getByText('Recreate the 1 dependency link')).toBeTruthy();
    expect(importButton().textContent).toBe('Import 3 items · 2 columns');
  });

  it('blocks the import while two new columns share a name, and runs once it is fixed', () => {
    const { row, importButton, onRun } = show();
    const wbs = within(row('wbs'));
    fireEvent.change(wbs.getByRole('combobox'), { target: { value: 'new:text' } });
    fireEvent.change(wbs.getByRole('textbox'), { target: { value: 'NOTES' } });
    expect(screen.getByRole('alert').textContent).toContain(
      'Two fields both want a column called "notes".',
    );
    expect((importButton() as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(wbs.getByRole('textbox'), { target: { value: 'Source' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(importButton());
    expect(onRun).toHaveBeenCalledTimes(1);
    expect(onRun.mock.calls[0][0].fields.wbs).toEqual({
      mode: 'new',
      title: 'Source',
      kind: 'text',
    });
  });

  it('keeps a typed title when the kind changes and offers only fitting existing columns', () => {
    const { row, onRun, importButton } = show();
    const percent = within(row('percent'));
    fireEvent.change(percent.getByRole('textbox'), { target: { value: 'Done so far' } });
    fireEvent.change(percent.getByRole('combobox'), { target: { value: 'new:number' } });
    expect((percent.getByRole('textbox') as HTMLInputElement).value).toBe('Done so far');
    const options = () =>
      Array.from(percent.getByRole('combobox').querySelectorAll('option')).map((o) => o.text);
    expect(options()).not.toContain('→ Stars (existing)');

    fireEvent.click(screen.getByLabelText('Add to “Office”'));
    expect(screen.getByText(/Items are appended to a new group in Office/)).toBeTruthy();
    expect(options()).toEqual([
      'Skip - do not import',
      'New Progress column',
      'New Numbers column',
      'New Rating column',
      '→ Stars (existing)',
    ]);
    fireEvent.change(percent.getByRole('combobox'), { target: { value: 'existing:c-stars' } });
    fireEvent.click(importButton());
    expect(onRun.mock.calls[0][0]).toMatchObject({
      dest: 'current',
      fields: { percent: { mode: 'existing', columnId: 'c-stars', kind: 'rating' } },
    });
  });

  it('offers no current board when none is open and asks for a project name', () => {
    const { importButton } = show(null);
    const other = screen.getByLabelText('Add to current project (none open)') as HTMLInputElement;
    expect(other.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Project name'), { target: { value: ' ' } });
    expect(screen.getByRole('alert').textContent).toBe('Give the new board a name.');
    expect((importButton() as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Reset to suggested' }));
    expect((screen.getByLabelText('Project name') as HTMLInputElement).value).toBe('Racking');
  });

  it('reads “Importing…” and cannot be cancelled while busy', () => {
    const { importButton, onCancel } = show(board, true);
    expect(importButton().textContent).toBe('Importing…');
    expect((importButton() as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onCancel).not.toHaveBeenCalled();
  });
});
