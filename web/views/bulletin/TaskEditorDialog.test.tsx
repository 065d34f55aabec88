// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { TaskEditor } from './TaskEditor';

const me = { id: 'local', name: 'Mia Me' };

beforeEach(() => {
  localStorage.clear();
  useBoard.setState({ view: 'tasks' });
});
afterEach(cleanup);

function open(task = {}) {
  const onClose = vi.fn();
  render(<TaskEditor me={me} task={task} onSave={async () => {}} onClose={onClose} />);
  return { dialog: screen.getByRole('dialog', { name: /task/ }), onClose };
}

describe('the task dialog', () => {
  it('says that tasks go to connections only, and offers the way to connect', async () => {
    const { dialog, onClose } = open();
    expect(
      [...(within(dialog).getByLabelText('Assign to') as HTMLSelectElement).options].map(
        (o) => o.textContent,
      ),
    ).toEqual(['Mia Me (me)']);
    expect(await within(dialog).findByText(/you have no connections yet/)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Open Connections' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(useBoard.getState().view).toBe('friends');
  });

  it.each([
    ['DD-MM-YYYY', null, 'dd-mm-yyyy'],
    ['DD-MM-YYYY', new Date(2027, 2, 5, 17).getTime(), '05-03-2027'],
    ['YYYY-MM-DD', new Date(2027, 2, 5, 17).getTime(), '2027-03-05'],
  ])('shows the due date in the chosen format %s', (format, due, shown) => {
    localStorage.setItem('velora.dateFormat', format);
    const { dialog } = open(due === null ? {} : { id: 't', title: 'x', due_at: due });
    expect(within(dialog).getByTitle('Due date').textContent).toBe(shown);
  });
});
