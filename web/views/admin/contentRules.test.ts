import { describe, expect, it } from 'vitest';
import {
  normalise_checkouts,
  normalise_projects,
  normalise_workspaces,
  overdue,
  shown_projects,
} from './contentRules';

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

  it('reads a check-out in either spelling and is overdue only once its due time has passed', () => {
    const [server, other] = normalise_checkouts({
      checkouts: [
        { id: 'k1', user_name: 'Ann', purpose: 'Site visit', created_at: 1_700_000_000_000 },
        { id: 'k2', user: 'Bo', note: 'Laptop', since: 1_700_000_000, expires_at: 1_700_000_100 },
      ],
    });
    expect(server).toEqual({
      id: 'k1',
      user: 'Ann',
      note: 'Site visit',
      since: 1_700_000_000_000,
      expires_at: null,
    });
    expect(other.since).toBe(1_700_000_000_000);
    expect(overdue(server, 2e12)).toBe(false);
    expect(overdue(other, 1_700_000_100_001)).toBe(true);
    expect(overdue(other, 1_700_000_099_999)).toBe(false);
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
