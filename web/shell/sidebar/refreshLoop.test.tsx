// @vitest-environment jsdom
// The sidebar's refresh loop runs one refresh at a time, and a server change heard while one
// runs is read by one more refresh after it (the workspace picker relies on it for its list).
import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useRefreshLoop } from './hooks';

const refresh = vi.hoisted(() => ({ calls: 0, release: [] as (() => void)[] }));
vi.mock('./actions', () => ({
  refreshSidebar: () => {
    refresh.calls += 1;
    return new Promise<void>((r) => refresh.release.push(r));
  },
}));

function Loop() {
  useRefreshLoop();
  return null;
}

afterEach(() => {
  refresh.calls = 0;
  refresh.release.length = 0;
});

describe('the sidebar refresh loop', () => {
  it('folds the changes heard during a refresh into one more refresh after it', async () => {
    const view = render(<Loop />);
    const change = () => window.dispatchEvent(new Event('velora:server-changed'));
    act(change);
    expect(refresh.calls).toBe(1);
    act(change);
    act(change);
    expect(refresh.calls).toBe(1);
    await act(async () => refresh.release[0]());
    expect(refresh.calls).toBe(2);
    await act(async () => refresh.release[1]());
    expect(refresh.calls).toBe(2);
    view.unmount();
  });
});
