// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UpdateNotice } from './UpdateNotice';
import type { UpdateInfo } from './updateText';

const mocks = vi.hoisted(() => ({
  auto: true as unknown,
  check: vi.fn(),
  listeners: [] as ((p: unknown) => void)[],
}));

vi.mock('../ipc/ipc', async (orig) => {
  const real = await orig<typeof import('../ipc/ipc')>();
  return {
    ...real,
    api: {
      ...real.api,
      getAutoUpdate: async () => mocks.auto,
      checkUpdate: mocks.check,
    },
    onBackendEvent: async (_name: string, cb: (p: unknown) => void) => {
      mocks.listeners.push(cb);
      return () => {};
    },
  };
});

const info = (over: Partial<UpdateInfo> = {}): UpdateInfo => ({
  current: '2.0.0',
  latest: '2.1.0',
  available: true,
  mandatory: false,
  notes: '',
  released: '',
  url: 'https://veloranexa.com/download.html',
  size: 0,
  sha256: '',
  checked_at: '',
  ...over,
});

const settle = () => act(async () => {});
const emit = (p: unknown) => act(() => mocks.listeners.forEach((l) => l(p)));

beforeEach(() => {
  localStorage.clear();
  mocks.auto = true;
  mocks.check.mockReset();
  mocks.listeners.length = 0;
});
afterEach(cleanup);

describe('UpdateNotice', () => {
  it('shows an available version with its line and notes; Later closes and stores nothing', async () => {
    mocks.check.mockResolvedValue(
      info({ released: '2026-07-01', size: 5_347_737, notes: 'Fixes\n- one\n- two' }),
    );
    render(<UpdateNotice />);
    await settle();
    expect(screen.getByRole('dialog', { name: 'Update available' })).toBeTruthy();
    expect(screen.getByText(/you have 2.0.0 · released 2026-07-01 · 5.1 MB/)).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((l) => l.textContent)).toEqual(['one', 'two']);
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(localStorage.getItem('velora.update.skipped')).toBeNull();
    // The start-up event brings it back.
    emit(info());
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('after a skip, only a newer or required version shows', async () => {
    mocks.check.mockResolvedValue(info());
    render(<UpdateNotice />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Skip this version' }));
    expect(localStorage.getItem('velora.update.skipped')).toBe('2.1.0');
    emit(info());
    expect(screen.queryByRole('dialog')).toBeNull();
    emit(info({ available: false, latest: '2.2.0' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    emit(info({ mandatory: true }));
    expect(screen.getByRole('dialog', { name: 'Required update available' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Skip this version' })).toBeNull();
    expect(screen.getByText(/affects correctness or security/)).toBeTruthy();
    emit(info({ latest: '2.1.1' }));
    expect(screen.getByRole('dialog', { name: 'Update available' })).toBeTruthy();
  });

  it('makes no check of its own when automatic checks are off, and is silent on failure', async () => {
    mocks.auto = false;
    render(<UpdateNotice />);
    await settle();
    expect(mocks.check).not.toHaveBeenCalled();
    cleanup();
    mocks.auto = true;
    mocks.check.mockRejectedValue('Could not check for updates.');
    render(<UpdateNotice />);
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('cannot be closed with Escape or the backdrop', async () => {
    mocks.check.mockResolvedValue(info());
    render(<UpdateNotice />);
    await settle();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(screen.getByRole('presentation'));
    fireEvent.click(screen.getByRole('presentation'));
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});
