// @vitest-environment jsdom
// The stream address the client builds, read by a real team server: a fresh single-use ticket
// in place of the session token.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { serversMissing, startTeamServer, type TeamServer } from '../../tests/servers';

let team: TeamServer;
let token = '';
let stream_url: (path: string) => Promise<string | null>;

beforeAll(async () => {
  if (serversMissing) return;
  team = await startTeamServer();
  const { users } = (await team.control('POST', '/__test/reset', { fixture: 'team' })) as {
    users: { email: string; password: string; role: string }[];
  };
  const editor = users.find((u) => u.role === 'editor')!;
  token = await team.signIn(editor.email, editor.password);
  // The address is read once, when the transport loads.
  (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__ = {
    kind: 'serve',
    teamServer: team.address,
    invoke: async () => null,
  };
  vi.resetModules();
  ({ stream_url } = await import('../streamTicket'));
  localStorage.setItem('velora.server.token', token);
}, 60000);

afterAll(async () => {
  delete (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__;
  localStorage.clear();
  await team?.stop();
});

/** The status of a GET of the stream, and its first bytes when it opened. */
async function open_once(url: string): Promise<{ status: number; first: string }> {
  const abort = new AbortController();
  const res = await fetch(url, { signal: abort.signal });
  let first = '';
  if (res.ok && res.body) {
    const { value } = await res.body.getReader().read();
    first = new TextDecoder().decode(value);
  }
  abort.abort();
  return { status: res.status, first };
}

describe.skipIf(serversMissing)('stream addresses', () => {
  it.each(['/api/notifications/events', '/api/chat/events'])(
    '%s opens once with a fresh ticket, never with the token',
    async (path) => {
      const url = await stream_url(path);
      expect(url).toMatch(new RegExp('^' + team.address + path + '\\?ticket=[A-Za-z0-9_-]{43}$'));
      expect(url).not.toContain(token);
      expect(await open_once(url!)).toEqual({ status: 200, first: ': open\n\n' });
      expect((await open_once(url!)).status).toBe(401);
      expect(await stream_url(path)).not.toBe(url);
      expect((await open_once(team.address + path + '?token=' + token)).status).toBe(401);
    },
  );

  it('gets none once the session has ended', async () => {
    const was = localStorage.getItem('velora.server.token');
    localStorage.setItem('velora.server.token', 'not-a-session');
    expect(await stream_url('/api/notifications/events')).toBeNull();
    localStorage.setItem('velora.server.token', was ?? '');
  });
});
