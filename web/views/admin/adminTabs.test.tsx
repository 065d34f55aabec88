// @vitest-environment jsdom
// The content and settings tabs of the administration page against a fake team server.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_reachability } from '../../team-server/reachability';
import {
  install_fake_fetch,
  type FakeReply,
  type FakeRequest,
} from '../../team-server/tests/fakeFetch';
import { serverReply } from '../../tests/replies';
import { DialogHost } from '../../ui/Dialog';
import { AdminView } from './AdminView';
import { FIRST_ROWS } from './MoreRows';

let calls: FakeRequest[] = [];
let policy: Record<string, unknown> = {};
let routes: Record<string, FakeReply> = {};

const users = [
  { id: 'o', name: 'Olive Owner', email: 'o@x.test', role: 'owner', status: 'active' },
  { id: 'e', name: 'Eve Editor', email: 'e@x.test', role: 'editor', status: 'active' },
];
const content = {
  workspaces: [
    { id: 'default', name: 'Everyone', visibility: 'public', is_default: true, members: 2 },
    {
      id: 'w1',
      name: 'Ops',
      visibility: 'public',
      owner_id: 'o',
      owner_name: 'Olive Owner',
      owner_active: true,
      members: 3,
      projects: 2,
    },
    {
      id: 'w2',
      name: 'Secret',
      visibility: 'private',
      owner_id: 'e',
      owner_name: 'Eve Editor',
      owner_active: true,
      members: 1,
      projects: 1,
    },
  ],
  boards: [
    {
      id: 'b1',
      name: 'Roadmap',
      workspace_name: 'Ops',
      visibility: 'company',
      owner_id: 'o',
      owner_name: 'Olive Owner',
      owner_active: true,
      items: 4,
      members: 0,
      updated_at: 1_700_000_000_000,
    },
  ],
};

function serve() {
  calls = install_fake_fetch((req) => {
    const key = req.method + ' ' + req.path;
    if (routes[key]) return routes[key];
    if (req.path === '/api/users') return { body: { users } };
    if (req.path === '/api/workspaces')
      return { body: { workspaces: [{ id: 'w1', role: 'owner', member: true }] } };
    if (req.path === '/api/admin/content') return { body: content };
    if (req.path === '/api/workspaces/w1/members')
      return {
        body: { members: [{ id: 'e', name: 'Eve Editor', email: 'e@x.test', role: 'editor' }] },
      };
    if (req.path === '/api/policy') return { body: policy };
    if (key === 'PATCH /api/admin/policy') {
      policy = { ...policy, ...(req.body as object) };
      return { body: policy };
    }
    return { body: { ok: true } };
  });
}

const settle = () => act(async () => {});
async function open(tab: string) {
  render(
    <>
      <AdminView />
      <DialogHost />
    </>,
  );
  await settle();
  fireEvent.click(screen.getByRole('tab', { name: tab }));
  await settle();
}
async function answer(button: string, text?: string) {
  const dialog = await waitFor(() => {
    const el = document.querySelector<HTMLElement>('[role="dialog"], [role="alertdialog"]');
    if (!el) throw new Error('no dialog');
    return el;
  });
  if (text !== undefined)
    fireEvent.change(within(dialog).getByRole('textbox'), { target: { value: text } });
  await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: button })));
  await settle();
}
const sent = (method: string, path: string) =>
  calls.filter((c) => c.method === method && c.path === path);
const banner = () => screen.queryAllByRole('alert').map((a) => a.textContent);

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem(
    'velora.server.user',
    JSON.stringify({ id: 'o', email: 'o@x.test', role: 'owner' }),
  );
  policy = { chat_enabled: true, forum_enabled: true, forum_edit_minutes: 0 };
  routes = {};
  serve();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('Workspaces & permissions', () => {
  it('offers access and rename only where the admin may manage, and deleting the open workspace closes its access panel', async () => {
    routes['DELETE /api/admin/workspaces/w1'] = { body: { ok: true, deleted_boards: 2 } };
    await open('Workspaces & permissions');
    const row = (name: string) =>
      document.querySelector(`tr[data-workspace="${name}"]`) as HTMLElement;
    const names = (el: HTMLElement) =>
      within(el)
        .getAllByRole('button')
        .map((b) => b.textContent);
    expect(names(row('Ops'))).toEqual(['Manage access', 'Rename', 'Change owner', 'Delete']);
    expect(names(row('Secret'))).toEqual(['Change owner', 'Delete']);
    // Everyone is in the default workspace: it has no owner to change and cannot be deleted.
    expect(names(row('Everyone'))).toEqual(['Manage access', 'Rename']);

    fireEvent.click(within(row('Ops')).getByRole('button', { name: 'Manage access' }));
    await settle();
    expect(screen.getByText('Who can use this workspace')).toBeTruthy();
    fireEvent.click(within(row('Ops')).getByRole('button', { name: 'Delete' }));
    expect((await screen.findByRole('alertdialog')).textContent).toContain(
      'This also deletes the 2 projects inside it, for all 3 members.',
    );
    await answer('Delete workspace');
    expect(sent('DELETE', '/api/admin/workspaces/w1')).toHaveLength(1);
    expect(screen.queryByText('Who can use this workspace')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Deleted “Ops” and 2 projects.');
  });

  it('hands a workspace to another active person, and renames it only when the name changes', async () => {
    await open('Workspaces & permissions');
    const row = document.querySelector('tr[data-workspace="Ops"]') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Change owner' }));
    const panel = screen.getByLabelText('Workspace owner');
    expect(panel.textContent).toContain('Olive Owner stays in the workspace as an editor.');
    const choice = within(panel).getByRole('combobox') as HTMLSelectElement;
    // The panel opens under the table: the choice takes the focus so it is not missed.
    expect(document.activeElement).toBe(choice);
    expect([...choice.options].map((o) => o.textContent)).toEqual([
      'Choose a person…',
      'Eve Editor (e@x.test)',
    ]);
    fireEvent.change(choice, { target: { value: 'e' } });
    await act(async () =>
      fireEvent.click(within(panel).getByRole('button', { name: 'Make owner' })),
    );
    expect(sent('POST', '/api/admin/workspaces/w1/owner')[0].body).toEqual({ user_id: 'e' });
    expect(screen.getByRole('status').textContent).toBe('Ops is now owned by Eve Editor.');

    // An unchanged name sends nothing; a new one is sent trimmed.
    fireEvent.click(within(row).getByRole('button', { name: 'Rename' }));
    await answer('Rename', 'Ops');
    expect(calls.filter((c) => c.method === 'PATCH')).toHaveLength(0);
    fireEvent.click(within(row).getByRole('button', { name: 'Rename' }));
    await answer('Rename', ' Operations ');
    expect(sent('PATCH', '/api/workspaces/w1').map((c) => c.body)).toEqual([
      { name: 'Operations' },
    ]);
  });
  it('opens the owner and access panels of one workspace side by side and closes each alone', async () => {
    await open('Workspaces & permissions');
    const row = document.querySelector('tr[data-workspace="Ops"]') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Manage access' }));
    await settle();
    fireEvent.click(within(row).getByRole('button', { name: 'Change owner' }));
    fireEvent.click(within(row).getByRole('button', { name: 'Hide access' }));
    await settle();
    expect(screen.queryAllByLabelText('Workspace access')).toHaveLength(0);
    const owner = screen.getAllByLabelText('Workspace owner');
    expect(owner).toHaveLength(1);
    fireEvent.change(within(owner[0]).getByRole('combobox'), { target: { value: 'e' } });
    await act(async () =>
      fireEvent.click(within(owner[0]).getByRole('button', { name: 'Make owner' })),
    );
    expect(screen.queryAllByLabelText('Workspace owner')).toHaveLength(0);
  });
});

describe('Projects & ownership', () => {
  it('focuses the new owner of the project whose transfer was opened last', async () => {
    await open('Projects & ownership');
    fireEvent.click(screen.getByRole('button', { name: 'Transfer owner' }));
    const panel = screen.getByLabelText('Transfer');
    expect(document.activeElement).toBe(within(panel).getByRole('combobox'));
    fireEvent.click(within(panel).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByLabelText('Transfer')).toBeNull();
  });

  it('keeps the transfer and check-outs of one project apart', async () => {
    await open('Projects & ownership');
    fireEvent.click(screen.getByRole('button', { name: 'Check-outs' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Transfer owner' }));
    fireEvent.click(
      within(screen.getByLabelText('Transfer')).getByRole('button', { name: 'Cancel' }),
    );
    expect(screen.queryAllByLabelText('Transfer')).toHaveLength(0);
    expect(screen.getAllByLabelText('Check-outs')).toHaveLength(1);
  });

  it('marks a check-out past its due time as overdue and force-releases it with the trimmed reason', async () => {
    const reply = serverReply('board-checkouts');
    const [k] = reply.checkouts;
    routes['GET /api/boards/b1/checkouts'] = { body: reply };
    // A month and a day after the check-out, with no word from its holder since.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(k.created_at + 31 * 86_400_000);
    try {
      await open('Projects & ownership');
      fireEvent.click(screen.getByRole('button', { name: 'Check-outs' }));
      await settle();
      const panel = screen.getByLabelText('Check-outs');
      const [row] = within(panel).getAllByRole('row').slice(1);
      const cells = within(row)
        .getAllByRole('cell')
        .map((c) => c.textContent);
      expect(cells.slice(0, 2)).toEqual(['Editor User', 'Site visit']);
      expect(cells[3]).not.toBe('—');
      expect(within(row).queryByText('Overdue')).toBeTruthy();

      fireEvent.click(within(row).getByRole('button', { name: 'Force release' }));
      await answer('Force-release', ' laptop lost ');
      expect(sent('POST', `/api/checkouts/${k.id}/force-release`)[0].body).toEqual({
        reason: 'laptop lost',
      });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('a long project directory', () => {
  it('draws the first rows, finds the others by search, and shows all on request', async () => {
    const many = Array.from({ length: FIRST_ROWS + 10 }, (_, i) => ({
      id: 'p' + i,
      name: 'Plan ' + i,
      workspace_name: 'Ops',
      visibility: 'company',
      updated_at: 1_700_000_000_000 - i,
    }));
    routes['GET /api/admin/content'] = { body: { workspaces: [], boards: many } };
    await open('Projects & ownership');
    const rows = () => document.querySelectorAll('tr[data-project]').length;
    expect(rows()).toBe(FIRST_ROWS);
    expect(
      screen.getByText(`Showing ${FIRST_ROWS} of ${FIRST_ROWS + 10} projects.`, { exact: false }),
    ).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Project, workspace or owner'), {
      target: { value: `plan ${FIRST_ROWS + 9}` },
    });
    expect(
      [...document.querySelectorAll('tr[data-project]')].map((r) => r.getAttribute('data-project')),
    ).toEqual([`Plan ${FIRST_ROWS + 9}`]);
    // The first row, drawn again for the search, acts on the project it now holds.
    fireEvent.click(screen.getByRole('button', { name: 'Transfer owner' }));
    expect(screen.getByRole('heading', { name: `Transfer “Plan ${FIRST_ROWS + 9}”` })).toBeTruthy();
    fireEvent.click(
      within(screen.getByLabelText('Transfer')).getByRole('button', { name: 'Cancel' }),
    );
    fireEvent.change(screen.getByPlaceholderText('Project, workspace or owner'), {
      target: { value: '' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Show all' }));
    expect(rows()).toBe(FIRST_ROWS + 10);
  });
});

describe('Forum', () => {
  it.each([
    ['1441', null, 'Enter 0 for no limit, or up to 1440 minutes (24 hours).'],
    ['1440', 1440, 'Authors may edit for 1440 minutes after posting.'],
    ['12.6', 13, 'Authors may edit for 13 minutes after posting.'],
    ['0', 0, 'Authors may edit their own posts at any time.'],
  ])('an edit window of %s', async (typed, saved, text) => {
    await open('Forum');
    fireEvent.change(screen.getByLabelText('Allow edits for (minutes)'), {
      target: { value: typed },
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    await settle();
    const patches = sent('PATCH', '/api/admin/policy');
    if (saved === null) {
      expect(patches).toHaveLength(0);
      expect(banner()).toContain(text);
    } else {
      expect(patches.map((p) => p.body)).toEqual([{ forum_edit_minutes: saved }]);
      expect(screen.getByRole('status').textContent).toBe(text);
    }
  });

  it('makes and unmakes community moderators, moderators listed first', async () => {
    routes['GET /api/nexa/people'] = {
      body: {
        people: [
          { id: 'a', name: 'Ann Lee', role: 'editor' },
          { id: 'z', name: 'Zed Moss', role: '' },
        ],
      },
    };
    routes['GET /api/nexa/forum-admins'] = { body: { admins: [{ user_id: 'z' }] } };
    await open('Forum');
    const items = () => screen.getAllByRole('listitem').map((li) => li.textContent);
    expect(items()).toEqual(['Zed MossCommunity moderatorCan moderate', 'Ann LeeEditor']);
    await act(async () => fireEvent.click(screen.getByRole('checkbox', { name: 'Zed Moss' })));
    await settle();
    expect(sent('POST', '/api/nexa/forum-admins')[0].body).toEqual({
      user_id: 'z',
      allowed: false,
    });
    expect(screen.getByText('Zed Moss is no longer a community moderator.')).toBeTruthy();
    expect(items()).toEqual(['Ann LeeEditor', 'Zed MossMember']);
  });

  it('disables the moderators and the edit window while the forum is off', async () => {
    policy.forum_enabled = false;
    await open('Forum');
    expect((screen.getByLabelText('Allow edits for (minutes)') as HTMLInputElement).disabled).toBe(
      true,
    );
    expect(
      screen.getByText('Switch the forum on above to manage its administrators.'),
    ).toBeTruthy();
  });
});

describe('Chat', () => {
  it('switches chat off for everyone and refuses a negative retention', async () => {
    await open('Chat');
    await act(async () => fireEvent.click(screen.getByRole('checkbox', { name: /Enable chat/ })));
    await settle();
    expect(sent('PATCH', '/api/admin/policy')[0].body).toEqual({ chat_enabled: false });
    expect(screen.getByRole('status').textContent).toBe('Chat is off for everyone.');
    expect(screen.getByText(/Chat is currently switched off/)).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('checkbox', { name: /Enable chat/ })));
    await settle();
    fireEvent.change(screen.getByLabelText('Delete messages after (days)'), {
      target: { value: '-2' },
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save retention' })));
    expect(banner()).toContain('Enter 0, or a number of days.');
    expect(sent('PATCH', '/api/admin/policy')).toHaveLength(2);
  });
});
