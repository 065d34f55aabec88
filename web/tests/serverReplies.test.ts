// Drives a real team server through every route the client calls (tests/clientRoutes.ts lists
// them) and holds each reply's shape (keys and kinds of values) to the one recorded in
// tests/replies/, which the client's own tests answer with. A field the server adds, drops or
// retypes fails here until the recording is made again (VELORA_RECORD_REPLIES=1) and the
// client's tests pass against it.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CLIENT_ROUTES, clientApiPaths, pathPattern, routeCovers } from './clientRoutes';
import { REPLIES_DIR, keepable, recordedNames, recordedReply } from './replies';
import { SCENE_START_MS, playScene, type Kept } from './replyScene';
import { shapeDifferences, shapeOf } from './replyShape';
import { startTeamServer, teamServerBin, type TeamServer } from './servers';

const RECORD = process.env.VELORA_RECORD_REPLIES === '1';
const missing = existsSync(teamServerBin) ? '' : 'velora-team-server is not built';
const webRoot = join(dirname(fileURLToPath(import.meta.url)), '..');

let team: TeamServer;
let replies = new Map<string, Kept>();
let serverRoutes: string[] = [];

beforeAll(async () => {
  if (missing) return;
  team = await startTeamServer();
  const listed = (await team.control('GET', '/__test/routes')) as {
    routes: { method: string; path: string }[];
  };
  serverRoutes = listed.routes.map((r) => r.method + ' ' + r.path);
  replies = await playScene(team);
  if (RECORD) {
    mkdirSync(REPLIES_DIR, { recursive: true });
    for (const [name, text] of keepable(replies, SCENE_START_MS)) {
      writeFileSync(join(REPLIES_DIR, name + '.json'), text);
    }
  }
}, 120000);

afterAll(async () => {
  await team?.stop();
});

const sameRoute = (a: string, b: string) =>
  a.split(' ')[0] === b.split(' ')[0] && pathPattern(a) === pathPattern(b);

describe('the table of routes the client calls', () => {
  it('covers every /api/ path named in the client source', () => {
    const uncovered = [...clientApiPaths(webRoot)]
      .filter(([path]) => !CLIENT_ROUTES.some((r) => routeCovers(r.route, path)))
      .map(([path, files]) => `${path} (${files.join(', ')})`);
    expect(uncovered).toEqual([]);
  });

  it('says for each route how its reply is checked, once', () => {
    const routes = CLIENT_ROUTES.map((r) => r.route);
    expect(routes.filter((r, i) => routes.indexOf(r) !== i)).toEqual([]);
    const unsaid = CLIENT_ROUTES.filter(
      (r) => [r.reply, r.routed, r.unrecorded].filter((x) => x !== undefined).length !== 1,
    );
    expect(unsaid).toEqual([]);
  });

  it('names each recording that is on disk', () => {
    const named = CLIENT_ROUTES.filter((r) => r.reply).map((r) => r.reply!);
    expect(named.filter((n) => !recordedNames().includes(n))).toEqual([]);
    for (const name of recordedNames()) {
      const route = recordedReply(name).route;
      expect(
        CLIENT_ROUTES.some((r) => r.route === route && r.reply !== undefined),
        `${name}: ${route}`,
      ).toBe(true);
    }
  });

  it('names for each routed route a command the client routes', async () => {
    const { SERVER_ROUTED_COMMANDS } = await import('../team-server/routing/routeCommand');
    const unknown = CLIENT_ROUTES.filter(
      (r) => r.routed && !SERVER_ROUTED_COMMANDS.includes(r.routed),
    );
    expect(unknown).toEqual([]);
  });

  it('reads the client source as the check expects', () => {
    // Concatenations and template parts become one varying part each; queries are left out.
    expect(routeCovers('GET /api/boards/{b}/members', '/api/boards/{}/members')).toBe(true);
    expect(routeCovers('GET /api/boards/{b}/members', '/api/boards/')).toBe(true);
    expect(routeCovers('GET /api/boards/{b}', '/api/boards/{}/members')).toBe(false);
    expect(routeCovers('GET /api/boards', '/api/boards-deleted')).toBe(false);
    const paths = clientApiPaths(webRoot);
    expect(paths.get('/api/boards/{}/members')).toContain('team-server/projectMembers.ts');
    expect(paths.get('/api/boards/{}/changes')).toContain('team-server/routing/boardFetch.ts');
  });
});

describe.skipIf(missing !== '')('the replies the client reads', () => {
  it('come from routes the server has', () => {
    const absent = CLIENT_ROUTES.map((r) => r.route).filter(
      (route) => !serverRoutes.some((s) => sameRoute(s, route)),
    );
    expect(absent).toEqual([]);
  });

  it('are each recorded, and each recording is still answered', () => {
    expect([...replies.keys()].sort()).toEqual(recordedNames());
  });

  it.each(recordedNames())('%s keeps its recorded shape', (name) => {
    const recorded = recordedReply(name);
    const now = replies.get(name);
    expect(now?.route).toBe(recorded.route);
    expect(shapeDifferences(shapeOf(recorded.reply), shapeOf(now?.reply))).toEqual([]);
  });
});
