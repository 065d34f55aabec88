// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { record_board_access } from '../../team-server/routing/boardState';
import { TOKEN_KEY } from '../../team-server/serverUser';
import { install_fake_fetch } from '../../team-server/tests/fakeFetch';
import { useDialogQueue } from '../../ui/Dialog';
import { serverReply } from '../../tests/replies';
import { AccessInbox, RequestEditChip } from './AccessRequests';
import { removal_body, role_editable } from './logic';
import { MembersStrip, strip_title } from './MembersStrip';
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
    // The editor's own reading of the project's members.
    install_fake_fetch(() => ({ body: serverReply('board-members') }));
    render(<PermissionsDialog target={target} onClose={() => undefined} />);
    await screen.findByText(/You have can edit access to this project/);
    expect(screen.getByText('Owner User')).toBeTruthy();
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
    const mine = serverReply('access-requests-mine');
    const boardId = mine.requests[0].board_id;
    install_fake_fetch(() => ({ body: mine }));
    record_board_access('viewer', 'workspace');
    act(() => {
      useBoard.setState({
        boardId,
        bundle: { board: { id: boardId, name: 'Budget' } } as never,
      });
    });
    render(<RequestEditChip />);
    const chip = await screen.findByRole('button', { name: /Edit access requested/ });
    expect((chip as HTMLButtonElement).disabled).toBe(true);
    expect(chip.getAttribute('title')).toBe(
      'The owner of this project has been asked to give you edit access',
    );
  });

  it('says why a request the team role caps was refused', async () => {
    const why =
      "Your team role is viewer, which no project's owner can raise. Ask a team administrator to change your team role.";
    install_fake_fetch((req) =>
      req.method === 'POST'
        ? { status: 403, body: { error: why } }
        : { body: serverReply('access-requests-mine') },
    );
    record_board_access('viewer', 'company');
    act(() => {
      useBoard.setState({ boardId: 'b9', bundle: { board: { id: 'b9', name: 'Roof' } } as never });
    });
    render(<RequestEditChip />);
    fireEvent.click(await screen.findByRole('button', { name: /Request edit access/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Send request' }));
    expect((await screen.findByRole('alert')).textContent).toBe(why);
    expect(screen.queryByRole('button', { name: /Request sent/ })).toBeNull();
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

describe('AccessInbox', () => {
  it('shows why a grant was refused under its request, which stays', async () => {
    const requests = serverReply('access-requests');
    const why =
      'Their team role is viewer, so this access would not let them change anything. Ask a team administrator to change their team role; the request stays open until then.';
    install_fake_fetch((req) =>
      req.method === 'PATCH' ? { status: 409, body: { error: why } } : { body: requests },
    );
    render(<AccessInbox />);
    const [r] = requests.requests;
    fireEvent.click(await screen.findByRole('button', { name: '🔑 1' }));
    expect(screen.getByText(r.user_name).closest('.share-request')?.textContent).toContain(
      `wants ${r.want_role} on ${r.board_name}`,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Grant' }));
    expect((await screen.findByRole('alert')).textContent).toBe(why);
    expect(screen.getByRole('button', { name: 'Grant' })).toBeTruthy();
  });
});

describe('MembersStrip', () => {
  it('shows up to six tiles, the rest as a count, and the pill that opens sharing', async () => {
    const people = Array.from({ length: 8 }, (_, i) => m('u' + i, 'Person ' + i, 'editor'));
    install_fake_fetch(() => ({ body: { members: people, your_role: 'owner', can_manage: true } }));
    record_board_access('owner', 'company');
    act(() => {
      useBoard.setState({
        boardId: 'b1',
        bundle: { board: { id: 'b1', name: 'Roof', icon: '' }, people: [] } as never,
      });
    });
    const opened = vi.fn();
    window.addEventListener('velora:open-project-permissions', opened);
    const { container } = render(<MembersStrip />);
    await screen.findByText('+2');
    expect(container.querySelectorAll('.share-tile')).toHaveLength(7);
    expect(container.firstElementChild!.getAttribute('title')).toBe(
      '8 people added to this project, plus everyone it is shared with',
    );
    fireEvent.click(screen.getByRole('button', { name: '🌐 Everyone in company' }));
    expect((opened.mock.calls[0][0] as CustomEvent).detail).toEqual({
      boardId: 'b1',
      boardName: 'Roof',
      icon: '',
      visibility: 'company',
    });
  });

  it.each([
    [1, 'private', '1 person added to this project'],
    [0, null, '0 people added to this project'],
  ])('%i member(s) on a %s project: %s', (n, vis, want) => {
    expect(strip_title(n, vis)).toBe(want);
  });
});
