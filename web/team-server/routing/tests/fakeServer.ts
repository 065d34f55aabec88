// A recording team server for the routing tests: every request is kept as [method, path, body]
// and answered from a table keyed "METHOD path"; anything else gets {}.
import { vi } from 'vitest';
import { memory_get_cache, set_get_cache_store } from '../../getCache';
import { reset_reachability } from '../../reachability';
import { set_last_server_board } from '../../serverRequest';
import { install_fake_fetch, type FakeReply, type FakeRequest } from '../../tests/fakeFetch';
import { reset_board_state } from '../boardState';
import { memory_offline_files, set_offline_file_store } from '../offlineFiles';

export type Sent = [method: string, path: string, body?: unknown];
export type Answer = FakeReply | ((req: FakeRequest) => FakeReply);

export function fresh_session(): void {
  localStorage.clear();
  localStorage.setItem('velora.server.token', 'tok');
  reset_reachability();
  reset_board_state();
  set_last_server_board(null);
  set_get_cache_store(memory_get_cache());
  set_offline_file_store(memory_offline_files());
}

export function fake_server(replies: Record<string, unknown | Answer> = {}) {
  const calls = install_fake_fetch((req) => {
    const reply = replies[req.method + ' ' + req.path];
    if (typeof reply === 'function') return (reply as (r: FakeRequest) => FakeReply)(req);
    if (reply !== undefined && reply !== null && typeof reply === 'object' && 'fake' in reply) {
      return (reply as { fake: FakeReply }).fake;
    }
    return { body: reply === undefined ? {} : reply };
  });
  const sent = (): Sent[] =>
    calls.map((c) => (c.body === undefined ? [c.method, c.path] : [c.method, c.path, c.body]));
  return { calls, sent };
}

/** A reply given as it travels, not as a JSON body: a status, a delay, a network failure. */
export const raw = (fake: FakeReply) => ({ fake });

export function fake_host(answers: Record<string, unknown> = {}) {
  const invoke = vi.fn(async (cmd: string) => answers[cmd] ?? null);
  (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__ = { kind: 'desktop', invoke };
  return invoke;
}

export function remove_host(): void {
  delete (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__;
}
