// Browser test of the front-end shell against velora-serve, in headless Chromium.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/shell.test.mjs
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, missingBackend, startServe, tryInvoke, withPage } from './support.mjs';

const NO_REFRESH = 'This app updates itself - no refresh needed';

let serve;
let browser;
let hostMissing = '';

before(async () => {
  serve = await startServe();
  browser = await launchBrowser({ viewport: { width: 1280, height: 720 } });
  hostMissing = await missingBackend(browser.context, serve);
});

after(async () => {
  await browser?.close();
  await serve?.stop();
});

// Opens the shell on a fresh page.
async function scenario(t, name, body, setup) {
  if (hostMissing) return t.skip(hostMissing);
  await withPage(browser.context, `shell-${name}`, async (page, errors) => {
    if (setup) await setup(page);
    await page.goto(serve.url);
    await page.locator('.app-shell').waitFor();
    await page.waitForFunction(() => Boolean(window.__VELORA_SHELL__));
    await body(page, errors);
  });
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
    const page = await browser.context.newPage();
    try {
      await page.goto(serve.url);
      return (await tryInvoke(page, 'create_board', { name: 'Shell test', scaffold: false })).ok;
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

test('another view starts at the top of the page it replaces', async (t) => {
  await scenario(t, 'scroll-home', async (page) => {
    await page.getByText('Loading your boards…').waitFor({ state: 'detached' });
    await setView(page, 'notes');
    const content = page.locator('main.content[data-view="notes"]');
    await content.waitFor();
    // Made taller than the window, scrolled down, and its scroll event delivered.
    await content.evaluate(async (el) => {
      const tall = document.createElement('div');
      tall.style.height = '5000px';
      el.append(tall);
      el.scrollTop = 1200;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    });
    assert.ok((await content.evaluate((el) => el.scrollTop)) > 0, 'the page scrolled');
    await setView(page, 'announcements');
    await page.locator('main.content[data-view="announcements"]').waitFor();
    await page.waitForFunction(() => document.querySelector('main.content')?.scrollTop === 0);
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
      await page.getByRole('heading', { name: 'Keyboard Shortcuts' }).waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('heading', { name: 'Keyboard Shortcuts' }).waitFor({ state: 'detached' });
    },
    // The notes view's module fails to load, as a broken view would.
    (page) => page.route(/\/NotesView[^/]*\.js(\?.*)?$/, (route) => route.abort()),
  );
});
