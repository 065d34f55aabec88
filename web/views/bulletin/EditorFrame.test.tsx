// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { EditorFrame } from './EditorFrame';

afterEach(cleanup);

it.each([
  { case: 'accepted', save: () => Promise.resolve(), closed: 1, note: null },
  {
    case: 'refused',
    save: () => Promise.reject(new Error('The title is too long.')),
    closed: 0,
    note: 'The title is too long.',
  },
])('a save the server $case', async ({ save, closed, note }) => {
  const onClose = vi.fn();
  render(
    <EditorFrame heading="New task" saveLabel="Send task" canSave onSave={save} onClose={onClose}>
      <input aria-label="Task" />
    </EditorFrame>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'Send task' }));
  await new Promise((r) => setTimeout(r, 0));
  expect(onClose).toHaveBeenCalledTimes(closed);
  if (note) expect(await screen.findByText(note)).toBeTruthy();
  // The dialog stays open after a refusal, the fields still there.
  if (!closed) expect(screen.getByLabelText('Task')).toBeTruthy();
});

it('waits for a title before it saves', () => {
  const onSave = vi.fn(() => Promise.resolve());
  render(
    <EditorFrame
      heading="Edit task"
      saveLabel="Save"
      canSave={false}
      onSave={onSave}
      onClose={() => {}}
    >
      {null}
    </EditorFrame>,
  );
  const button = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
  expect(button.disabled).toBe(true);
  fireEvent.click(button);
  expect(onSave).not.toHaveBeenCalled();
});
