import { vi } from 'vitest';

// A wait for a condition gives up only when the condition is clearly never coming: on a busy
// machine a lazily loaded view or a started program can take many times its quiet time.
const WAIT = 120_000;

// vi.waitFor gives up after a second unless told otherwise.
const KEY = Symbol.for('velora.test.waitFor');
const runner = vi as typeof vi & { [KEY]?: true };
if (!runner[KEY]) {
  runner[KEY] = true;
  const waitFor = vi.waitFor;
  vi.waitFor = ((callback, options) =>
    waitFor(
      callback,
      typeof options === 'number' ? options : { timeout: WAIT, ...options },
    )) as typeof vi.waitFor;
}

// Only files with a document draw anything; the others skip loading the testing library (and
// React's DOM) at all.
if (typeof document !== 'undefined') {
  const { configure } = await import('@testing-library/react');
  configure({ asyncUtilTimeout: WAIT });
}

export {};
