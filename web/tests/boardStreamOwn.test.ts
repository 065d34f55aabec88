// The board stream tells each reader whether an event is its own write: the live sync and the
// board documents skip reloading what they wrote themselves, and only that.
import { existsSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startTeamServer, teamServerBin, type TeamServer } from './servers';

const missing = existsSync(teamServerBin) ? '' : 'velora-team-server is not built';
let team: TeamServer;

beforeAll(async () => {
  if (!missing) team = await startTeamServer();
}, 60000);

afterAll(async () => {
  await team?.stop();
});

async function send(token: string, method: string, path: string, body?: unknown) {
  const res = await fetch(team.address + path, {
    method,
    headers: { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return res.json();
}

/** A board stream opened with a ticket; `next` answers the data of its next named event. */
async function openStream(token: string, boardId: string) {
  const { ticket } = await send(token, 'POST', '/api/streams/ticket', {});
  const stop = new AbortController();
  const res = await fetch(`${team.address}/api/boards/${boardId}/events?ticket=${ticket}`, {
    signal: stop.signal,
  });
  const reader = res.body!.getReader();
  const decoder = new TextDecoder();
  let text = '';
  const frame = async (): Promise<string> => {
    for (;;) {
      const at = text.indexOf('\n\n');
      if (at >= 0) {
        const f = text.slice(0, at);
        text = text.slice(at + 2);
        return f;
      }
      const { value, done } = await reader.read();
      if (done) throw new Error('the stream ended');
      text += decoder.decode(value, { stream: true });
    }
  };
  // Its first bytes say it listens.
  while (!(await frame()).startsWith(': open'));
  return {
    async next(): Promise<Record<string, unknown>> {
      for (;;) {
        const data = (await frame()).split('\n').find((l) => l.startsWith('data: '));
        if (data) return JSON.parse(data.slice(6));
      }
    },
    close: () => stop.abort(),
  };
}

describe.skipIf(missing !== '')('the board stream', () => {
  it('marks an event as its reader’s own only on the stream of the session that wrote', async () => {
    const { users } = (await team.control('POST', '/__test/reset', { fixture: 'team' })) as {
      users: { id: string; email: string; password: string; role: string }[];
    };
    const editor = users.find((u) => u.role === 'editor')!;
    const owner = users.find((u) => u.role === 'owner')!;
    const here = await team.signIn(editor.email, editor.password);
    const secondComputer = await team.signIn(editor.email, editor.password);
    const O = await team.signIn(owner.email, owner.password);
    const board = await send(O, 'POST', '/api/boards', { name: 'Own', visibility: 'company' });
    const bundle = await send(here, 'GET', `/api/boards/${board.id}`);
    const streams = await Promise.all(
      [here, secondComputer, O].map((t) => openStream(t, board.id)),
    );
    try {
      await send(here, 'POST', `/api/boards/${board.id}/items`, {
        name: 'Mine',
        group_id: bundle.groups[0].id,
      });
      const seen = await Promise.all(streams.map((s) => s.next()));
      expect(seen.map((d) => [d.entity, d.actor_id, d.actor_is_me])).toEqual([
        ['item', editor.id, true],
        ['item', editor.id, false],
        ['item', editor.id, false],
      ]);
    } finally {
      for (const s of streams) s.close();
    }
  });
});
