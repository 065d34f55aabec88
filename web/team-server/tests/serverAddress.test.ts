// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  delete (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__;
  vi.resetModules();
  vi.unstubAllGlobals();
});

describe('team-server address', () => {
  it('is the built-in address without a host value', async () => {
    const { server_base, team_server_address } = await import('../serverAddress');
    expect(team_server_address).toBe('http://127.0.0.1:8420');
    expect(server_base()).toBe('http://127.0.0.1:8420');
  });

  it("takes the host adapter's team server, and requests go there", async () => {
    (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__ = {
      kind: 'serve',
      teamServer: 'http://127.0.0.1:5555//',
    };
    const fetch = vi.fn(async (_url: string) => new Response('{}'));
    vi.stubGlobal('fetch', fetch);
    const { server_request } = await import('../serverRequest');
    await server_request('GET', '/api/server-info', undefined, false);
    expect(fetch.mock.calls[0][0]).toBe('http://127.0.0.1:5555/api/server-info');
  });
});
