// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Person } from '../../team-server/people';
import { TOKEN_KEY, WORKSPACE_KEY } from '../../team-server/serverUser';
import { install_fake_fetch } from '../../team-server/tests/fakeFetch';
import { normalise_workspace } from '../../team-server/workspaces';
import { cover_address, cover_style } from './cover';
import {
  cover_size,
  encode_cover,
  head_line,
  invite_candidates,
  invite_hint_shown,
  role_options,
} from './logic';
import { MembersDialog } from './MembersDialog';
import { WorkspacePage } from './WorkspacePage';

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('cover upload', () => {
  it.each([
    [4000, 1000, 1600, 400],
    [1200, 900, 1200, 900],
    [1600, 50, 1600, 50],
    [3200, 1801, 1600, 901],
  ])('%i × %i is drawn at %i × %i', (w, h, ww, wh) => {
    expect(cover_size(w, h)).toEqual({ w: ww, h: wh });
  });

  it('steps the quality down by 0.12 while too long, stopping at 0.4', () => {
    const tried: number[] = [];
    encode_cover((q) => {
      tried.push(q);
      return 'x'.repeat(2_000_000);
    });
    expect(tried).toEqual([0.82, 0.7, 0.58, 0.46, 0.34]);
    const short: number[] = [];
    expect(encode_cover((q) => (short.push(q), q < 0.6 ? 'ok' : 'x'.repeat(1_400_001)))).toBe('ok');
    expect(short).toEqual([0.82, 0.7, 0.58]);
  });

  it.each([
    ['c:Mint', true],
    ['c:No such picture', false],
    ['data:image/jpeg;base64,AAAA', true],
    ['https://cdn.example/c.jpg', true],
    ['http://elsewhere.example/c.jpg', false],
    ['javascript:alert(1)', false],
    ['blob:http://x/1', false],
    [null, false],
  ])('a cover of %j is drawn: %s', (value, drawn) => {
    expect(cover_address(value) !== '').toBe(drawn);
    expect('backgroundImage' in cover_style(value)).toBe(drawn);
  });

  it('quotes the address in the style, so a quote cannot end it', () => {
    const style = cover_style('https://cdn.example/a").jpg');
    expect(style.backgroundImage).toBe('url("https://cdn.example/a\\22 ).jpg")');
  });
});

describe('workspace rules', () => {
  const ws = (over: Record<string, unknown>) =>
    normalise_workspace({ id: 'w', name: 'W', role: 'owner', can_manage: true, ...over });

  it.each([
    [{}, true, 1, true],
    [{}, true, 2, false],
    [{ visibility: 'public' }, true, 1, false],
    [{ role: 'viewer', can_manage: false }, false, 1, false],
  ])('the invitation hint for %j (manages %s, %i members): %s', (over, manage, n, want) => {
    expect(invite_hint_shown(ws(over), manage, n)).toBe(want);
  });

  it.each([
    [{}, true, '🔒 Private · You are owner'],
    [
      { visibility: 'public', role: 'viewer', can_manage: false },
      false,
      '🌐 Public · Not a member · viewing because it is public',
    ],
    [{ role: 'viewer' }, false, '🔒 Private · Not a member · you can manage it as a company admin'],
  ])('the head line of %j', (over, member, want) => {
    expect(head_line(ws(over), member)).toBe(want);
  });

  it('keeps an unknown member role as an extra choice', () => {
    expect(role_options('editor').map((o) => o.value)).toEqual(['viewer', 'editor', 'owner']);
    expect(role_options('auditor').map((o) => o.label)).toEqual([
      'Can view',
      'Can edit',
      'Owner',
      'auditor',
    ]);
  });

  it('offers people not yet members, connections first, at most eight', () => {
    const people: Person[] = [
      { id: 'a', name: 'Zed', role: '', connection: 'connected' },
      { id: 'b', name: 'Amy', role: '', connection: 'none' },
      { id: 'c', name: 'Ann', role: '', connection: 'none' },
      ...Array.from({ length: 10 }, (_, i) => ({
        id: 'x' + i,
        name: 'Xavier ' + i,
        role: '',
        connection: 'none' as const,
      })),
    ];
    const members = [{ id: 'c', name: 'Ann', email: '', role: 'owner' }];
    expect(invite_candidates(people, members, 'a').map((p) => p.name)).toEqual([
      'Amy',
      'Xavier 0',
      'Xavier 1',
      'Xavier 2',
      'Xavier 3',
      'Xavier 4',
      'Xavier 5',
      'Xavier 6',
    ]);
    expect(invite_candidates(people, members, 'Z').map((p) => p.id)).toEqual(['a']);
  });
});

describe('WorkspacePage', () => {
  it('stays on loading with no workspace chosen', () => {
    vi.useFakeTimers();
    render(<WorkspacePage />);
    act(() => vi.advanceTimersByTime(2_000));
    expect(screen.getByText('Loading workspace…')).toBeTruthy();
  });

  it('draws the current workspace and follows a switch within the check', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    localStorage.setItem(WORKSPACE_KEY, 'w1');
    install_fake_fetch((req) => {
      const id = req.path.split('/')[3];
      if (req.path.endsWith('/members'))
        return {
          body: { members: [{ id: 'me', name: 'Me Owner', role: 'owner' }], can_manage: true },
        };
      return {
        body: { id, name: id === 'w1' ? 'Design' : 'Sales', role: 'owner', can_manage: true },
      };
    });
    render(<WorkspacePage />);
    await screen.findByRole('heading', { name: 'Design' });
    expect(screen.getByText(/This space is private and only you are in it/)).toBeTruthy();
    expect(screen.getByText('No description yet.')).toBeTruthy();
    expect(screen.getByText('No projects you can open in this space yet.')).toBeTruthy();
    localStorage.setItem(WORKSPACE_KEY, 'w2');
    await screen.findByRole('heading', { name: 'Sales' });
  });
});

describe('MembersDialog', () => {
  it('keeps an odd role as a choice, invites with the chosen role and reports failures', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    const members = [
      { id: 'o', name: 'Olive Owner', role: 'owner' },
      { id: 'q', name: 'Quin', role: 'auditor' },
    ];
    const calls = install_fake_fetch((req) => {
      if (req.path === '/api/nexa/people')
        return { body: { people: [{ id: 'n', name: 'Nia', connection: 'connected' }] } };
      if (req.method === 'POST' && (req.body as { role: string }).role === 'owner')
        return {
          status: 403,
          body: { error: 'New members can be given view or edit access only.' },
        };
      if (req.method === 'POST') {
        members.push({ id: 'n', name: 'Nia', role: (req.body as { role: string }).role });
        return { body: { ok: true } };
      }
      return { body: { members, can_manage: true } };
    });
    const changed = vi.fn();
    window.addEventListener('velora:ws-changed', changed);
    render(<MembersDialog id="w" name="Design" onClose={() => undefined} />);
    const odd = await screen.findByRole('combobox', { name: 'Role of Quin' });
    expect((odd as HTMLSelectElement).value).toBe('auditor');
    await screen.findByText('connection');
    fireEvent.change(screen.getByRole('combobox', { name: 'Role for new members' }), {
      target: { value: 'viewer' },
    });
    fireEvent.click(screen.getByRole('button', { name: '+ Add' }));
    await screen.findByText('3 members');
    expect(calls.find((c) => c.method === 'POST')?.body).toEqual({ user_id: 'n', role: 'viewer' });
    expect(changed).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Everyone is already a member.')).toBeTruthy();
    fireEvent.change(screen.getByRole('combobox', { name: 'Role of Nia' }), {
      target: { value: 'owner' },
    });
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe(
        'New members can be given view or edit access only.',
      ),
    );
  });
});
