import { expect, it } from 'vitest';
import { CUSTOM, contactInitials, roleChoice, shownEmail } from './logic';

it.each([
  ['', '?'],
  ['Madonna', 'MA'],
  ['Morgan Ellis-Price', 'ME'],
  ['Anna Maria Lopez', 'AL'],
])('the badge of %j is %s', (name, want) => {
  expect(contactInitials(name)).toBe(want);
});

it.each([
  ['sam.taylor@example.com', 'mask', 's•••@example.com'],
  ['s@example.com', 'mask', '•••@example.com'],
  ['no-at-sign', 'mask', '••••••'],
  ['ab', 'mask', '•••'],
  ['x@', 'mask', '•••@'],
  ['sam@example.com', 'hidden', 'Hidden'],
  ['sam@example.com', 'full', 'sam@example.com'],
  ['', 'mask', ''],
] as const)('%j shown under %s is %j', (address, policy, want) => {
  expect(shownEmail(address, policy)).toBe(want);
});

it.each([
  [undefined, 'Customer Contact', ''],
  ['Supplier', 'Supplier', ''],
  ['Site agent', CUSTOM, 'Site agent'],
  ['', CUSTOM, ''],
])('a contact with role %j starts the form at %s', (role, choice, custom) => {
  expect(roleChoice(role)).toEqual({ choice, custom });
});
