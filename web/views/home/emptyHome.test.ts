import { describe, expect, it } from 'vitest';
import { noProjectsText } from './emptyHome';

describe('Home with no project of your own', () => {
  it.each([
    [false, null, /^There are no projects yet\. Create your first project/],
    [true, { projects: 0, items: 0 }, /^There are no projects on this server yet\. Create/],
    [
      true,
      { projects: 2, items: 0 },
      /^You own no projects on this server yet\. You are in 2 shared projects of your teammates, with nothing in them assigned to you\. A project you create/,
    ],
    [
      true,
      { projects: 1, items: 3 },
      /You are in 1 shared project of your teammates, with 3 items assigned to you: open My work to see them\./,
    ],
  ])('signed in %s, shared %j', (signedIn, shared, text) => {
    expect(noProjectsText(signedIn, shared)).toMatch(text);
  });
});
