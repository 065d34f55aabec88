// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { record_board_access } from '../../team-server/routing/boardState';
import { TOKEN_KEY } from '../../team-server/serverUser';
import { install_fake_fetch } from '../../team-server/tests/fakeFetch';
import { useDialogQueue } from '../../ui/Dialog';
import { RequestEditChip } from './AccessRequests';
import { removal_body, role_editable } from './logic';
import { PermissionsDialog } from './PermissionsDialog';

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(TOKEN_KEY, 't');
});
afterEach(() => {
  vi.unstubAllGlobals();
  record_board_access('', '');
});

const m = (user_id: string, name: string, role: string) => ({ user_id, name, role });

describe('sharing rules', () => {
  it('never offers to change the only owner', () => {
    const one = [m('a', 'Ann', 'owner'), m('b', 'Bo', 'editor')];
    expect(role_editable(one[0], one)).toBe(false);
    expect(role_editable(one[1], one)).toBe(true);
    const two = [...one, m('c', 'Cy', 'owner')];
    expect(role_editable(two[0], two)).toBe(true);
  });

  it.each([
    ['workspace', /may still be able to view it/],
    ['company', /They lose the can edit access granted here/],
    ['private', /^They will no longer be able to find or open this project\.$/],
  ] as const)('removing from a %s project says %s', (visibility, want) => {
    expect(removal_body(m('b', 'Bo', 'editor'), visibility)).toMatch(want);
  });
});

describe('PermissionsDialog', () => {
  function serve(members: ReturnType<typeof m>[], canManage: boolean) {
    return install_fake_fetch((req) =>
      req.method === 'GET'
        ? { body: { members, your_role: canManage ? 'owner' : 'viewer', can_manage: canManage } }
        : { body: { ok: true } },
    );
  }
  const target = { boardId: 'b1', boardName: 'Roof', icon: '', visibility: 'workspace' };

  it('shows the only owner as text even to a manager, and warns on removal', async () => {
    serve([m('a', 'Ann Lee', 'owner'), m('b', 'Bo', 'editor')], true);
    render(<PermissionsDialog target={target} onClose={() => undefined} />);
    await screen.findByText('Ann Lee');
    expect(screen.queryByRole('combobox', { name: 'Role of Ann Lee' })).toBeNull();
    expect(document.querySelector('[data-member="a"] .share-role')?.textContent).toBe('Owner');
    expect(screen.getByRole('combobox', { name: 'Role of Bo' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Remove Bo' }));
    await waitFor(() => expect(useDialogQueue.getState().queue.length).toBe(1));
    const asked = useDialogQueue.getState().queue[0] as { title: string; body?: string };
    expect(asked.title).toBe('Remove Bo from this project?');
    expect(asked.body).toMatch(/may still be able to view it/);
  });

  it('tells a non-manager what they can do and disables the visibility cards', async () => {
    serve([m('a', 'Ann', 'owner')], false);
    render(<PermissionsDialog target={target} onClose={() => undefined} />);
    await screen.findByText(/You have can view access to this project/);
    for (const name of [/Private/, /Workspace/, /Everyone/])
      expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByRole('button', { name: '+ Add people' })).toBeNull();
  });

  it('restores the old visibility when the change is refused', async () => {
    install_fake_fetch((req) =>
      req.method === 'PATCH'
        ? { status: 403, body: { error: 'Only the project’s owner can do that.' } }
        : { body: { members: [], your_role: 'owner', can_manage: true } },
    );
    render(<PermissionsDialog target={target} onClose={() => undefined} />);
    await screen.findByText(/Nobody has been added directly/);
    fireEvent.click(screen.getByRole('button', { name: /Private/ }));
    await screen.findByText('Only the project’s owner can do that.');
    expect(screen.getByRole('button', { name: /Workspace/ }).getAttribute('aria-pressed')).toBe(
      'true',
    );
  });
});

describe('RequestEditChip', () => {
  it('shows a viewer with an open request that it was asked, disabled', async () => {
    install_fake_fetch(() => ({
      body: { requests: [{ id: 'r', board_id: 'b1', status: 'open', want_role: 'editor' }] },
    }));
    record_board_access('viewer', 'workspace');
    act(() => {
      useBoard.setState({
        boardId: 'b1',
        bundle: { board: { id: 'b1', name: 'Roof' } } as never,
      });
    });
    render(<RequestEditChip />);
    const chip = await screen.findByRole('button', { name: /Edit access requested/ });
    expect((chip as HTMLButtonElement).disabled).toBe(true);
    expect(chip.getAttribute('title')).toBe(
      'The owner of this project has been asked to give you edit access',
    );
  });

  it('is absent for an editor', () => {
    install_fake_fetch(() => ({ body: { requests: [] } }));
    record_board_access('editor', 'workspace');
    act(() => {
      useBoard.setState({ boardId: 'b1', bundle: { board: { id: 'b1', name: 'Roof' } } as never });
    });
    const { container } = render(<RequestEditChip />);
    expect(container.textContent).toBe('');
  });
});
