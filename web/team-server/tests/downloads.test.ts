// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  disposition_name,
  download_server_backup,
  download_server_file,
  download_to_file,
  export_file_name,
  export_user_data,
} from '../downloads';
import { reset_reachability } from '../reachability';
import { install_fake_fetch, type FakeReply } from './fakeFetch';

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  localStorage.setItem('velora.server.token', 'tok');
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const reply = (r: FakeReply) => install_fake_fetch(() => r);
const message = (p: Promise<unknown>) =>
  p.then(
    () => 'no failure',
    (e: Error) => e.message,
  );

describe('download_server_file', () => {
  it('names the file from its quoted filename and encodes the body as base64', async () => {
    const calls = reply({
      body: 'hello',
      headers: { 'Content-Disposition': 'attachment; filename="a b.pdf"' },
    });
    expect(await download_server_file('f/1')).toEqual({ name: 'a b.pdf', data: btoa('hello') });
    expect(calls[0].path).toBe('/api/files/f%2F1');
    expect(calls[0].headers.Authorization).toBe('Bearer tok');
  });

  it.each([
    [{ status: 404 }, 'This file has been removed from the project.'],
    [{ status: 403 }, "You don't have access to this project's files."],
    [{ status: 500 }, 'Download failed (500).'],
    [{ fail: 'Failed to fetch' }, 'Cannot reach the team server to download this file.'],
  ])('fails %j with its text', async (r, text) => {
    reply(r);
    expect(await message(download_server_file('f1'))).toBe(text);
  });

  it('refuses without a token before sending', async () => {
    localStorage.clear();
    const calls = reply({ body: 'x' });
    expect(await message(download_server_file('f1'))).toBe('Not signed in to the team server.');
    expect(calls).toEqual([]);
  });

  it.each([
    ['attachment; filename="report.xlsx"', 'report.xlsx'],
    ['attachment; filename=plain.txt', 'file'],
    [null, 'file'],
  ])('reads %j as %j', (header, name) => {
    expect(disposition_name(header)).toBe(name);
  });

  it('encodes bodies larger than one slice', async () => {
    const bytes = new Uint8Array(70000).map((_, i) => i % 251);
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(bytes)),
    );
    const { data } = await download_server_file('big');
    expect(data).toBe(Buffer.from(bytes).toString('base64'));
  });
});

describe('browser downloads', () => {
  it.each([
    ['Zoë Brontë', 'Zo-Bront--export.json'],
    ['ann.lee_2', 'ann.lee_2-export.json'],
    ['   ', 'user-export.json'],
    ['', 'user-export.json'],
  ])('names the export of %j %j', (name, file) => {
    expect(export_file_name(name)).toBe(file);
  });

  it('hands the body to the browser under the given name and releases the link later', async () => {
    vi.useFakeTimers();
    const create = vi.fn(() => 'blob:x');
    const revoke = vi.fn();
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke }));
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push(this.download);
    });
    reply({ body: '{}' });
    await download_server_backup('b1', 'velora-backup-b1.json');
    expect(clicked).toEqual(['velora-backup-b1.json']);
    await vi.advanceTimersByTimeAsync(9999);
    expect(revoke).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(revoke).toHaveBeenCalledWith('blob:x');
    vi.useRealTimers();
  });

  it.each([
    [
      'export refused',
      () => export_user_data('u1', 'Ann'),
      403,
      'Only an administrator can export a user.',
    ],
    ['export failed', () => export_user_data('u1', 'Ann'), 500, 'Export failed (500).'],
    [
      'backup refused',
      () => download_server_backup('b1', 'b.json'),
      403,
      'Only an administrator can download backups.',
    ],
    ['backup failed', () => download_server_backup('b1', 'b.json'), 404, 'Download failed (404).'],
    [
      'file failed',
      () => download_to_file('/api/x', 'x'),
      500,
      'The file could not be downloaded.',
    ],
  ])('%s', async (_label, run, status, text) => {
    reply({ status });
    expect(await message(run())).toBe(text);
  });

  it('refuses without a session', async () => {
    localStorage.clear();
    reply({ body: '{}' });
    expect(await message(export_user_data('u1', 'Ann'))).toBe('Not connected to a team server.');
    expect(await message(download_to_file('/api/x', 'x'))).toBe(
      'Not signed in to the team server.',
    );
  });
});
