import { describe, expect, it } from 'vitest';
import {
  active_owner_count,
  can_remove,
  role_label,
  roles_offered,
  row_editable,
  type Person,
} from './peopleRules';

const person = (id: string, role: string, status = 'active'): Person => ({
  id,
  name: id,
  email: id + '@x.test',
  role,
  status,
  created_at: null,
  last_seen_at: null,
});

describe('people rules', () => {
  const owner = person('o', 'owner');
  const admin = person('a', 'admin');
  const admin2 = person('a2', 'admin');
  const editor = person('e', 'editor');
  const one_owner = [owner, admin, admin2, editor];
  const two_owners = [...one_owner, person('o2', 'owner')];

  it.each([
    // [row, me, people, editable, removable]
    ['the only active owner, seen by an admin', owner, admin, one_owner, false, false],
    ['an owner among two, seen by the other owner', owner, two_owners[4], two_owners, true, false],
    ['an owner among two, seen by an admin', owner, admin, two_owners, false, false],
    ['another admin, seen by an admin', admin2, admin, one_owner, true, false],
    ['an admin, seen by an owner', admin, owner, one_owner, true, true],
    ['an editor, seen by an admin', editor, admin, one_owner, true, true],
    ['their own row', admin, admin, one_owner, false, false],
    ['a removed editor', person('r', 'editor', 'removed'), owner, one_owner, true, false],
  ])('%s', (_what, row, me, people, editable, removable) => {
    const owners = active_owner_count(people);
    expect(row_editable(row, me, owners)).toBe(editable);
    expect(can_remove(row, me, owners)).toBe(removable);
  });

  it('offers the owner role only to an owner', () => {
    expect(roles_offered(admin)).toEqual(['viewer', 'commenter', 'editor', 'admin']);
    expect(roles_offered(owner)).toContain('owner');
  });

  it('shows a role with its first letter upper-cased, and no role as a dash', () => {
    expect(role_label('viewer')).toBe('Viewer');
    expect(role_label('')).toBe('—');
  });
});
