import { describe, expect, it } from 'vitest';

describe('toolchain', () => {
  it('runs tests in UTC', () => {
    expect(new Date(0).getHours()).toBe(0);
  });
});
