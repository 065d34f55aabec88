// @vitest-environment jsdom
// The sidebar's refresh while signed in: the workspaces come first and the current one survives
// only while the user is still a member.
import { afterEach, describe, expect, it } from 'vitest';
import { fake_server, fresh_session } from '../../team-server/routing/tests/fakeServer';
import { current_workspace, set_current_workspace } from '../../team-server/workspaces';
import { refreshSidebar } from './actions';

const SPACES = [
  { id: 'w1', name: 'Company', is_default: true },
  { id: 'w2', name: 'Design', is_default: false },
];

afterEach(() => localStorage.clear());

describe('refreshSidebar signed in', () => {
  it.each([
    ['w2', 'w2'],
    ['gone', 'w1'],
  ])('current %s becomes %s and the picker gets the list', async (before, after) => {
    fresh_session();
    fake_server({ 'GET /api/workspaces': { workspaces: SPACES }, 'GET /api/boards': [] });
    set_current_workspace(before);
    const listed: unknown[] = [];
    const on = (e: Event) => listed.push((e as CustomEvent).detail);
    window.addEventListener('velora:workspaces-listed', on);
    await refreshSidebar();
    window.removeEventListener('velora:workspaces-listed', on);
    expect(current_workspace()).toBe(after);
    expect((listed[0] as { id: string }[]).map((w) => w.id)).toEqual(['w1', 'w2']);
  });
});
