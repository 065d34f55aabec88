// @vitest-environment jsdom
// Settings → Privacy & data: shown to team administrators only, and each tool asks first.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import type { BoardBundle } from '../../board/types';
import { api } from '../../ipc/ipc';
import { DialogHost } from '../../ui/Dialog';
import { SettingsPage } from './SettingsPage';

const user = {
  id: 'u1',
  email: 'ann@example.test',
  name: 'Ann Lee',
  role: 'editor',
  is_admin: false,
};

function signIn(extra: object | null): void {
  if (extra === null) return;
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.user', JSON.stringify({ ...user, ...extra }));
}

function page() {
  return render(
    <>
      <SettingsPage tab="privacy" onTab={() => {}} />
      <DialogHost />
    </>,
  );
}

const tabs = () => screen.getAllByRole('tab').map((t) => t.textContent);

beforeEach(() => {
  localStorage.clear();
  useBoard.setState({
    boardId: null,
    bundle: {
      people: [
        { id: 'p1', name: 'Bob Moss', email: 'bob@example.test' },
        { id: 'p2', name: 'Cy', email: '' },
      ],
    } as unknown as BoardBundle,
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('who sees Privacy & data', () => {
  it.each([
    ['nobody signed in', null, false],
    ['an editor', {}, false],
    ['a viewer', { role: 'viewer' }, false],
    ['an administrator by flag', { is_admin: true }, true],
    ['an admin by role', { role: 'admin' }, true],
    ['an owner by role', { role: 'owner' }, true],
  ])('%s (%j) sees it: %s', (_who, extra, shown) => {
    signIn(extra);
    page();
    expect(tabs().includes('Privacy & data')).toBe(shown);
    // Asked for the tab without the right, the page opens on Appearance instead.
    expect(screen.queryByText('Permanently destroy deleted data') !== null).toBe(shown);
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe(
      shown ? 'Privacy & data' : 'Appearance',
    );
  });
});

describe('the tools', () => {
  beforeEach(() => signIn({ role: 'admin' }));

  it('destroys deleted data after the confirmation and tells what went', async () => {
    const purge = vi
      .spyOn(api, 'purgeDeleted')
      .mockResolvedValue({ items: 3, boards: 1, audit_entries: 12, index_rows: 4 });
    page();
    fireEvent.click(screen.getByRole('button', { name: '🗑 Erase deleted data for good' }));
    expect(await screen.findByText('Permanently destroy deleted data?')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Erase for good' }));
    expect(
      await screen.findByText(
        'Erased 3 item(s), 1 project(s), 12 history entr(ies) and 4 index row(s).',
      ),
    ).toBeTruthy();
    expect(purge).toHaveBeenCalledWith();
  });

  it('erases the chosen person only when confirmed, and shows a refusal as it came', async () => {
    const erase = vi
      .spyOn(api, 'erasePerson')
      .mockRejectedValueOnce(new Error('Only administrators can do that.'))
      .mockResolvedValueOnce({ cells_scrubbed: 5, audit_entries: 2 });
    page();
    const options = [...screen.getByLabelText('Person to erase').querySelectorAll('option')];
    expect(options.map((o) => o.textContent)).toEqual([
      'Choose a person…',
      'Bob Moss — bob@example.test',
      'Cy',
    ]);
    const eraseButton = screen.getByRole('button', { name: 'Erase person' }) as HTMLButtonElement;
    expect(eraseButton.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Person to erase'), { target: { value: 'p1' } });

    // Cancelled: nothing is sent.
    fireEvent.click(eraseButton);
    expect(await screen.findByText('Erase Bob Moss?')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByText('Erase Bob Moss?')).toBeNull());
    expect(erase).not.toHaveBeenCalled();

    fireEvent.click(eraseButton);
    fireEvent.click(await screen.findByRole('button', { name: 'Erase for good' }));
    expect(
      await screen.findByText('Could not complete: Only administrators can do that.'),
    ).toBeTruthy();

    fireEvent.click(eraseButton);
    fireEvent.click(await screen.findByRole('button', { name: 'Erase for good' }));
    expect(
      await screen.findByText('Erased. Unassigned from 5 cell(s), 2 history entr(ies) removed.'),
    ).toBeTruthy();
    expect(erase.mock.calls).toEqual([['p1'], ['p1']]);
  });
});
