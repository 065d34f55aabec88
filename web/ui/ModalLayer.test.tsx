// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { DialogHost, confirm, useDialogQueue } from './Dialog';
import { DialogFrame } from './DialogFrame';

afterEach(cleanup);

// A bar that paints as a layer of its own, as the top bar and the sidebar do: whatever is drawn
// inside it can rise no higher than the bar itself.
function InsideBar({ children }: { children: React.ReactNode }) {
  return (
    <header className="header-bar" data-testid="bar">
      {children}
    </header>
  );
}

const backdropOf = (name: string) => screen.getByRole('dialog', { name }).parentElement!;

describe('modals drawn from inside a bar', () => {
  it('lays a framed dialog at the top of the document, where presses still reach it', () => {
    let closed = 0;
    render(
      <InsideBar>
        <DialogFrame
          label="Team administration"
          title="Team administration"
          onClose={() => closed++}
        >
          <button type="button">People</button>
        </DialogFrame>
      </InsideBar>,
    );
    expect(screen.getByTestId('bar').contains(screen.getByRole('dialog'))).toBe(false);
    expect(backdropOf('Team administration').parentElement).toBe(document.body);
    fireEvent.mouseDown(backdropOf('Team administration'));
    expect(closed).toBe(1);
  });

  it('lays a queued question at the top of the document too', async () => {
    useDialogQueue.setState({ queue: [] });
    render(
      <InsideBar>
        <DialogHost />
      </InsideBar>,
    );
    let answer: Promise<boolean> = Promise.resolve(false);
    act(() => {
      answer = confirm('Suspend Bruno?');
    });
    const dialog = screen.getByRole('dialog');
    expect(screen.getByTestId('bar').contains(dialog)).toBe(false);
    expect(dialog.closest('.dlg-backdrop')!.parentElement).toBe(document.body);
    fireEvent.click(screen.getByText('Confirm'));
    await expect(answer).resolves.toBe(true);
  });
});
