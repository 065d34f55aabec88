import { describe, expect, it } from 'vitest';
import {
  normalise_checkouts,
  normalise_projects,
  normalise_workspaces,
  overdue,
  shown_projects,
} from './contentRules';
import { serverReply } from '../../tests/replies';

const projects = normalise_projects({
  boards: [
    {
      id: 'a',
      name: 'Alpha',
      workspace_name: 'Ops',
      visibility: 'company',
      owner_name: 'Ann',
      orphaned: false,
      updated_at: 3_000,
    },
    {
      id: 'b',
      name: 'Beta',
      workspace_name: 'Sales',
      visibility: 'private',
      owner_email: 'bo@x.test',
      orphaned: true,
      updated_at: 1_000,
    },
    {
      id: 'c',
      name: 'Gamma',
      workspace_name: 'Ops',
      visibility: 'private',
      owner_name: 'Cy',
      orphaned: false,
      updated_at: 2_000_000_000_000,
    },
    {
      id: 'd',
      name: 'Delta',
      workspace_name: 'Ops',
      visibility: 'workspace',
      orphaned: true,
      updated_at: 2_000,
    },
  ],
});

describe('the project directory', () => {
  it.each([
    [
      'everything: orphaned first, then newest (seconds read as ms)',
      'all',
      '',
      ['d', 'b', 'c', 'a'],
    ],
    ['no active owner', 'orphaned', '', ['d', 'b']],
    ['private only', 'private', '', ['b', 'c']],
    ['search by workspace, trimmed and any case', 'all', '  oPS ', ['d', 'c', 'a']],
    ['search by owner address', 'all', 'bo@x', ['b']],
    ['search and filter together', 'private', 'ops', ['c']],
    ['nothing matches', 'all', 'zeta', []],
  ] as const)('%s', (_name, show, search, ids) => {
    expect(shown_projects(projects, show, search).map((p) => p.id)).toEqual(ids);
  });

  it("reads the server's check-out, due back after its lease and overdue only once that has passed", () => {
    const [k] = normalise_checkouts(serverReply('board-checkouts'));
    expect(k).toMatchObject({ user: 'Editor User', note: 'Site visit' });
    expect(k.since).toBeGreaterThan(1e12);
    expect(k.expires_at).toBeGreaterThan(k.since!);
    expect(overdue(k, k.expires_at! - 1)).toBe(false);
    expect(overdue(k, k.expires_at! + 1)).toBe(true);
    // Times in seconds and the other spelling of holder, note and start read the same.
    const [other] = normalise_checkouts({
      checkouts: [
        { id: 'k2', user: 'Bo', note: 'Laptop', since: 1_700_000_000, expires_at: 1_700_000_100 },
      ],
    });
    expect(other).toEqual({
      id: 'k2',
      user: 'Bo',
      note: 'Laptop',
      since: 1_700_000_000_000,
      expires_at: 1_700_000_100_000,
    });
  });

  it('leaves archived workspaces out and gives absent fields their defaults', () => {
    const list = normalise_workspaces({
      workspaces: [{ id: 1, name: 'Ops' }, { id: 2, name: 'Old', archived: true }, null],
    });
    expect(list).toEqual([
      {
        id: '1',
        name: 'Ops',
        icon: null,
        visibility: 'private',
        is_default: false,
        archived: false,
        owner_id: null,
        owner_name: null,
        owner_email: null,
        owner_active: false,
        members: 0,
        projects: 0,
      },
    ]);
  });
});
