import { describe, expect, it } from 'vitest';
import { filesToKeep, keepAllSummary, keepButton } from './offline';

describe('the keep-offline button', () => {
  it.each([
    ['busy', undefined, true, false, 'Downloading…', true],
    ['pinned', { present: true, pin: true }, false, false, '✓ Kept offline', false],
    ['opened once', { present: true, pin: false }, false, true, 'Saved · Keep', false],
    ['not here', undefined, false, false, 'Keep offline', false],
    ['not here, server gone', undefined, false, true, 'Keep offline', true],
  ])('%s', (_case, entry, busy, unreachable, label, disabled) => {
    const b = keepButton(entry, busy, unreachable);
    expect([b.label, b.disabled]).toEqual([label, disabled]);
  });

  it('explains why a file cannot open while the server is away', () => {
    expect(keepButton(undefined, false, true).title).toBe(
      'Not saved on this computer, so it cannot open until you reconnect.',
    );
  });
});

describe('keeping every file', () => {
  const f = (rel: string) => ({ name: rel, rel, size: 1, added_at: 0 });

  it('takes server files not yet pinned, each once, and only when signed in', () => {
    const files = [f('srv:1'), f('srv:2'), f('b1/local.txt'), f('srv:1'), f('srv:3')];
    const index = { '2': { present: true, pin: true }, '3': { present: true, pin: false } };
    expect(filesToKeep(files, index, true).map((x) => x.rel)).toEqual(['srv:1', 'srv:3']);
    expect(filesToKeep(files, index, false)).toEqual([]);
  });

  it.each([
    [1, [], '1 file kept on this computer'],
    [3, [], '3 files kept on this computer'],
    [2, ['a', 'b', 'c', 'd'], '2 kept offline, 4 could not be downloaded (a, b, c)'],
  ])('%i kept and %j failed', (kept, failed, text) =>
    expect(keepAllSummary(kept, failed)).toBe(text),
  );
});
