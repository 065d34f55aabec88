// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { api, pickFolder } from '../../ipc/ipc';
import { LocationBox } from './LocationBox';

vi.mock('../../ipc/ipc', async (original) => ({
  ...(await original<typeof import('../../ipc/ipc')>()),
  pickFolder: vi.fn(),
}));

beforeEach(() => {
  vi.spyOn(api, 'getProjectFolder').mockRejectedValue('No such board');
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const show = async () => {
  render(<LocationBox boardId="b1" />);
  await act(async () => {});
};
const box = () => screen.getByRole('region', { name: 'Where files are saved' });

it('with a chosen folder out of reach, shows the default in use and the warning', async () => {
  vi.spyOn(api, 'getFilesRoot').mockResolvedValue({
    folder: '/data/files',
    custom: false,
    unavailable: true,
  });
  await show();
  expect(box().querySelector('.fv-path')?.textContent).toBe('/data/files');
  expect(screen.queryByText('Custom folder')).toBeNull();
  expect(screen.getByText(/Your chosen folder cannot be reached right now/)).toBeTruthy();
  expect(screen.queryByRole('button', { name: 'Reset to default' })).toBeNull();
});

it('without a files root answer, uses the data folder and offers no change', async () => {
  vi.spyOn(api, 'getFilesRoot').mockRejectedValue('Command get_files_root not found');
  vi.spyOn(api, 'dataDir').mockResolvedValue({ folder: '/data' });
  await show();
  expect(box().querySelector('.fv-path')?.textContent).toBe('/data/files');
  expect(screen.getByText('Files are saved to')).toBeTruthy();
  expect(screen.queryByRole('button', { name: 'Change…' })).toBeNull();
  expect(screen.getByRole('button', { name: 'Copy path' })).toBeTruthy();
});

it('shows the project folder inside the root, and a change or its refusal in the box', async () => {
  vi.spyOn(api, 'getFilesRoot').mockResolvedValue({ folder: '/mnt/team', custom: true });
  vi.spyOn(api, 'getProjectFolder').mockResolvedValue({
    folder: '/mnt/team/Alpha/files',
    name: 'Alpha',
    archived: true,
  });
  const set = vi
    .spyOn(api, 'setFilesRoot')
    .mockRejectedValueOnce('Velora cannot write to that folder: Permission denied')
    .mockResolvedValueOnce({ folder: '/data/files', custom: false });
  vi.mocked(pickFolder).mockResolvedValue('/readonly');
  await show();
  expect(screen.getByText('This project’s files are saved to')).toBeTruthy();
  expect(screen.getByText('Archived')).toBeTruthy();
  expect(screen.getByText('Custom folder')).toBeTruthy();
  expect(box().querySelector('.fv-location-sub')?.textContent).toBe(
    'Project folder Alpha · inside /mnt/team',
  );

  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Change…' })));
  expect(set).toHaveBeenLastCalledWith('/readonly');
  expect(screen.getByText('Velora cannot write to that folder: Permission denied')).toBeTruthy();

  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Reset to default' })));
  expect(set).toHaveBeenLastCalledWith('');
  expect(screen.getByText('Back to the default folder.')).toBeTruthy();
  expect(screen.queryByText('Custom folder')).toBeNull();
});
