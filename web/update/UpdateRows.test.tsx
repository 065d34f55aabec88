// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UpdateRows } from './UpdateRows';

const mocks = vi.hoisted(() => ({
  version: vi.fn(),
  auto: vi.fn(),
  setAuto: vi.fn(),
  check: vi.fn(),
}));

vi.mock('../ipc/ipc', async (orig) => {
  const real = await orig<typeof import('../ipc/ipc')>();
  return {
    ...real,
    api: {
      ...real.api,
      appVersion: mocks.version,
      getAutoUpdate: mocks.auto,
      setAutoUpdate: mocks.setAuto,
      checkUpdate: mocks.check,
    },
  };
});

const settle = () => act(async () => {});
const record = (over = {}) => ({
  current: '2.0.4',
  latest: '2.0.4',
  available: false,
  mandatory: false,
  notes: '',
  released: '',
  url: 'https://veloranexa.com/download.html',
  size: 0,
  sha256: '',
  checked_at: '',
  ...over,
});

beforeEach(() => {
  for (const m of Object.values(mocks)) m.mockReset();
  mocks.version.mockResolvedValue(' 2.0.4 ');
  mocks.auto.mockResolvedValue(true);
});
afterEach(cleanup);

describe('UpdateRows', () => {
  it('shows the version and the result of a check by hand', async () => {
    mocks.check.mockResolvedValueOnce(record());
    render(<UpdateRows />);
    await settle();
    expect(screen.getByText('v2.0.4')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await settle();
    expect(screen.getByText('✓ You’re on the latest version')).toBeTruthy();

    mocks.check.mockRejectedValueOnce('The update server answered with an error (HTTP 500).');
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await settle();
    expect(screen.getByText('The update server answered with an error (HTTP 500).').className).toBe(
      'upd-error',
    );
    expect(screen.queryByText('✓ You’re on the latest version')).toBeNull();

    mocks.check.mockResolvedValueOnce(
      record({ latest: '2.1.0', available: true, mandatory: true, size: 5_347_737, sha256: 'ab' }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await settle();
    expect(screen.getByText('Required update')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Download v2.1.0' })).toBeTruthy();
    expect(screen.getByText('5.1 MB')).toBeTruthy();
    expect(screen.getByText('SHA-256 ab')).toBeTruthy();
  });

  it('falls back to 1.5.0 without a version, and outside the desktop app says so', async () => {
    mocks.version.mockRejectedValue('no');
    mocks.check.mockResolvedValue(null);
    render(<UpdateRows />);
    await settle();
    expect(screen.getByText('v1.5.0')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await settle();
    expect(screen.getByText('Update checks need the desktop app.')).toBeTruthy();
  });

  it('switches the automatic check and restores the box when saving fails', async () => {
    mocks.setAuto.mockRejectedValue('disk full');
    render(<UpdateRows />);
    await settle();
    const box = screen.getByRole('checkbox') as HTMLInputElement;
    expect(box.checked).toBe(true);
    fireEvent.click(box);
    expect(box.checked).toBe(false);
    expect(screen.getByText(/Switched off. Velora makes no outbound connection/)).toBeTruthy();
    await settle();
    expect(mocks.setAuto).toHaveBeenCalledWith(false);
    expect(box.checked).toBe(true);
  });
});
