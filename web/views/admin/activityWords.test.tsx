// @vitest-environment jsdom
import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { serve_chat, sign_in_as } from '../../team-server/chat/testing/chatFakes';
import { ActivityTab } from './ActivityTab';
import { activitySentence } from './activityWords';

afterEach(() => cleanup());

describe('the activity log in words', () => {
  // Each as the team server records it: action, target, detail.
  it.each([
    ['user.add', 'bo@example.test', 'editor', 'Added bo@example.test as an editor'],
    [
      'user.role',
      'bo@example.test',
      'editor → admin',
      'Changed bo@example.test’s role from editor to admin',
    ],
    ['user.suspend', 'bo@example.test', '', 'Suspended bo@example.test'],
    [
      'user.remove_and_ban',
      'bo@example.test',
      'Left the company',
      'Removed bo@example.test and kept the address out, saying “Left the company”',
    ],
    [
      'company.signup_domains',
      '',
      '["example.test","corp.test"]',
      'Set the addresses that may sign up to example.test, corp.test',
    ],
    [
      'company.signup_mode',
      '',
      'approval',
      'Set sign-up to: anyone can apply, an administrator approves',
    ],
    ['company.mfa_required', '', 'on', 'Required a second sign-in step from everyone'],
    [
      'workspace.delete',
      'Sites',
      '3 projects',
      'Deleted the workspace “Sites” with its 3 projects',
    ],
    ['board.transfer', 'Depot', 'bo@example.test', 'Handed the project “Depot” to bo@example.test'],
    [
      'checkout.force_release',
      'Depot',
      'Bo Brown: laptop lost',
      'Force-released Bo Brown’s check-out of “Depot”, saying “laptop lost”',
    ],
    ['branding.logo_dark', '', 'default', 'Went back to the built-in company logo for dark themes'],
    ['branding.name', '', 'Acme', 'Renamed the company to “Acme”'],
    ['something.new', 'x', 'y', 'something.new · x · y'],
  ])('%s %j %j reads %j', (action, target, detail, text) => {
    expect(activitySentence({ action, target, detail })).toBe(text);
  });

  it('shows who did each action and what it did, not its code', async () => {
    sign_in_as('u1', 'Ann Owner');
    serve_chat({
      'GET /api/admin/audit': {
        body: {
          events: [
            {
              ts: 1797431410912,
              action: 'user.add',
              target: 'bo@example.test',
              detail: 'editor',
              actor: 'Ann Owner',
            },
            { ts: 1797431400000, action: 'backup.run', target: '', detail: '', actor: '' },
          ],
        },
      },
    });
    render(
      <ActivityTab
        me={{ id: 'u1', name: 'Ann Owner', email: 'ann@example.test', role: 'owner' } as never}
        setError={vi.fn()}
        setBusy={vi.fn()}
      />,
    );
    await screen.findByText('Ann Owner');
    const rows = screen.getAllByRole('row');
    const cells = rows.map((r) =>
      within(r)
        .queryAllByRole('cell')
        .map((c) => c.textContent),
    );
    expect(cells.slice(1).map((c) => c.slice(1))).toEqual([
      ['Ann Owner', 'Added bo@example.test as an editor'],
      ['A former member', 'Ran a backup'],
    ]);
    expect(screen.queryByText('user.add')).toBeNull();
  });
});
