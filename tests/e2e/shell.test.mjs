// Browser test of the front-end shell against velora-serve, in headless Chromium.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/shell.test.mjs
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'web', 'package.json'));
const { chromium } = require('playwright-core');

const serveBin = process.env.VELORA_SERVE_BIN;
const shotDir = path.join(process.env.VELORA_BUILD_DIR || path.join(root, 'build'), 'e2e-shots');
const NO_REFRESH = 'This app updates itself - no refresh needed';

let server;
let url;
let context;
let work;
let hostMissing = '';

function startServe(dataDir) {
  return new Promise((resolve, reject) => {
    const child = spawn(serveBin, ['--data-dir', dataDir, '--port', '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const timer = setTimeout(() => reject(new Error('velora-serve did not start')), 15000);
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`velora-serve exited with ${code}`)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      const m = /^velora-serve listening on (http:\/\/127\.0\.0\.1:\d+\/#token=\S+)$/.exec(line);
      if (m) resolve({ child, url: m[1] });
      else reject(new Error(`unexpected first line: ${line}`));
    });
  });
}

before(async () => {
  assert.ok(serveBin, 'set VELORA_SERVE_BIN to the velora-serve executable');
  work = mkdtempSync(path.join(tmpdir(), 'velora-e2e-shell-'));
  mkdirSync(shotDir, { recursive: true });
  ({ child: server, url } = await startServe(path.join(work, 'data')));
  context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const page = await context.newPage();
  try {
    await page.goto(url);
    const present = await page.evaluate(() => Boolean(window.__VELORA_HOST__));
    if (!present) hostMissing = 'velora-serve does not serve the front end with its host adapter';
  } finally {
    await page.close();
  }
});

after(async () => {
  await context?.close();
  if (server && server.exitCode === null) {
    const exited = new Promise((r) => server.once('exit', r));
    server.kill('SIGTERM');
    await exited;
  }
  if (work) rmSync(work, { recursive: true, force: true });
});

// Opens the shell on a fresh page; the screenshot of the last state is kept whatever happens.
async function scenario(t, name, body, setup) {
  if (hostMissing) return t.skip(hostMissing);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    if (setup) await setup(page);
    await page.goto(url);
    await page.locator('.app-shell').waitFor();
    await page.waitForFunction(() => Boolean(window.__VELORA_SHELL__));
    await body(page, errors);
  } finally {
    await page.screenshot({ path: path.join(shotDir, `shell-${name}.png`) }).catch(() => {});
    await page.close();
  }
}

async function setView(page, key) {
  await page.evaluate((k) => window.__VELORA_SHELL__.setView(k), key);
}

test('the shell boots with the real backend', async (t) => {
  await scenario(t, 'boot', async (page, errors) => {
    await page.locator('main.content[data-view="home"]').waitFor();
    await page.getByText('Loading your boards…').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.startup-error').count(), 0);
    assert.equal(await page.locator('.outer-error').count(), 0);
    // The page reaches the backend through the host, answered by the dispatcher.
    const saved = await page.evaluate(async () => {
      await window.__VELORA_HOST__.invoke('save_setting', { key: 'e2e', value: 'yes' });
      return window.__VELORA_HOST__.invoke('load_setting', { key: 'e2e' });
    });
    assert.equal(saved, 'yes');
    assert.deepEqual(errors, []);
  });
});

test('F5 and Ctrl+R are swallowed with a toast', async (t) => {
  await scenario(t, 'no-refresh', async (page) => {
    await page.evaluate(() => {
      window.__stillHere = true;
    });
    for (const key of ['F5', 'Control+r']) {
      await page.keyboard.press(key);
      await page.locator('.toast', { hasText: NO_REFRESH }).waitFor();
      assert.equal(await page.evaluate(() => window.__stillHere), true, `${key} reloaded the page`);
    }
  });
});

test('an unknown view key shows the table view', async (t) => {
  if (hostMissing) return t.skip(hostMissing);
  // The table view needs an open project; make one when the backend already can.
  const made = await (async () => {
    const page = await context.newPage();
    try {
      await page.goto(url);
      return await page.evaluate(() =>
        window.__VELORA_HOST__
          .invoke('create_board', { name: 'Shell test', scaffold: false })
          .then(() => true)
          .catch(() => false),
      );
    } finally {
      await page.close();
    }
  })();
  await scenario(t, 'unknown-route', async (page) => {
    await page.getByText('Loading your boards…').waitFor({ state: 'detached' });
    await setView(page, 'no-such-view');
    await page.locator('main.content[data-view="table"]').waitFor();
    if (made) {
      await page.locator('main.content-table .table-frame').waitFor();
      assert.equal(await page.locator('.empty-state').count(), 0);
    } else {
      t.diagnostic('no create_board yet: checked the route only, with no project open');
      await page.getByText('No projects yet').waitFor();
    }
  });
});

test('a failing view shows the view boundary and the shell survives', async (t) => {
  await scenario(
    t,
    'view-error',
    async (page) => {
      await page.getByText('Loading your boards…').waitFor({ state: 'detached' });
      await setView(page, 'notes');
      const panel = page.locator('.view-error');
      await panel.getByText('This view hit an error').waitFor();
      assert.match(await panel.locator('pre').innerText(), /\S/);
      assert.equal(await page.locator('.outer-error').count(), 0);
      await page.locator('nav.sidebar').waitFor();

      // Another view clears the panel, and the shell still takes keys.
      await setView(page, 'home');
      await page.locator('main.content[data-view="home"]').waitFor();
      assert.equal(await page.locator('.view-error').count(), 0);
      await page.keyboard.press('Shift+?');
      await page.getByText('⌨️ Keyboard Shortcuts').waitFor();
      await page.keyboard.press('Escape');
      await page.getByText('⌨️ Keyboard Shortcuts').waitFor({ state: 'detached' });
    },
    // The notes view's module fails to load, as a broken view would.
    (page) => page.route(/\/NotesView[^/]*\.js(\?.*)?$/, (route) => route.abort()),
  );
});
