// Browser tests of the front end served by velora-serve: the policy, the bridge, the events,
// the native operations and the token.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';

import {
  expectedPolicy,
  launchBrowser,
  openApp,
  screenshot,
  startServe,
  until,
} from './support.mjs';

let serve;
let browser;

before(async () => {
  serve = await startServe({ testHooks: true });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  const code = await serve?.stop();
  assert.equal(code, 0, 'velora-serve stops cleanly on SIGTERM');
});

describe('page and policy', () => {
  it('loads the page with the exact policy header and proves the bridge', async () => {
    const { page, response } = await openApp(browser.context, serve);
    assert.equal(response.status(), 200);
    assert.equal(response.headers()['content-security-policy'], await expectedPolicy(serve));
    assert.equal(await page.getAttribute('html', 'data-bridge'), 'ok');
    assert.equal(await page.getAttribute('html', 'data-bridge-result'), '""');
    assert.equal(await page.title(), 'Velora');
    assert.equal(await page.evaluate(() => window.__VELORA_HOST__.kind), 'serve');
    // The token left the address once read, and lives in no served file.
    assert.equal(new URL(page.url()).hash, '');
    const index = await (await fetch(serve.base)).text();
    const adapter = await (await fetch(serve.base + '__velora/host.js')).text();
    assert.ok(!index.includes(serve.token) && !adapter.includes(serve.token));
    assert.match(index, /^<!doctype html>\s*<html lang="en" data-theme="midnight">/);
    assert.match(index, /<link rel="icon" type="image\/png" href="\/logo.png" \/>/);
    // The body is the root with its static first card, and every script is a file of its own.
    assert.match(index, /<body>\s*(<!--[^>]*-->\s*)?<div id="root">/);
    assert.doesNotMatch(index, /<script(?![^>]*\bsrc=)[^>]*>/);
    // Every asset path carries the same policy; "/" and "/index.html" are the same page.
    for (const path of ['index.html', 'logo.png', '__velora/host.js', 'no-such-file']) {
      const res = await fetch(serve.base + path);
      assert.equal(res.headers.get('content-security-policy'), await expectedPolicy(serve), path);
    }
    assert.equal(await (await fetch(serve.base + 'index.html')).text(), index);
    await screenshot(page, 'serve-page-loads');
    await page.close();
  });

  it('blocks scripts from another origin and inline scripts, but fetch reaches any address', async () => {
    const other = createServer((req, res) => {
      res.setHeader('Access-Control-Allow-Origin', '*');
      if (req.url === '/evil.js') {
        res.setHeader('Content-Type', 'text/javascript');
        res.end('window.__foreignRan = true;');
      } else {
        res.setHeader('Content-Type', 'application/json');
        res.end('{"reached":true}');
      }
    });
    await new Promise((ok) => other.listen(0, '127.0.0.1', ok));
    const otherBase = `http://127.0.0.1:${other.address().port}`;
    try {
      const { page } = await openApp(browser.context, serve);
      const outcome = await page.evaluate(async (otherBase) => {
        const violations = (window.__violations = []);
        document.addEventListener('securitypolicyviolation', (e) =>
          violations.push(`${e.effectiveDirective} ${e.blockedURI}`),
        );
        const foreign = document.createElement('script');
        foreign.src = `${otherBase}/evil.js`;
        const loaded = new Promise((ok) => {
          foreign.onload = () => ok('loaded');
          foreign.onerror = () => ok('blocked');
        });
        document.head.appendChild(foreign);
        const inline = document.createElement('script');
        inline.textContent = 'window.__inlineRan = true;';
        document.head.appendChild(inline);
        const foreignLoad = await loaded;
        const fetched = await (await fetch(`${otherBase}/data`)).json();
        return {
          foreignLoad,
          foreignRan: window.__foreignRan === true,
          inlineRan: window.__inlineRan === true,
          fetched,
        };
      }, otherBase);
      // Both refusals are reported, each in a task of its own.
      await page.waitForFunction(
        (b) =>
          window.__violations.includes(`script-src-elem ${b}/evil.js`) &&
          window.__violations.includes('script-src-elem inline'),
        otherBase,
      );
      outcome.violations = await page.evaluate(() => window.__violations);
      assert.equal(outcome.foreignLoad, 'blocked');
      assert.equal(outcome.foreignRan, false);
      assert.equal(outcome.inlineRan, false);
      assert.deepEqual(outcome.fetched, { reached: true });
      assert.ok(outcome.violations.includes(`script-src-elem ${otherBase}/evil.js`));
      assert.ok(outcome.violations.includes('script-src-elem inline'), outcome.violations.join());
      await screenshot(page, 'serve-foreign-scripts-blocked');
      await page.close();
    } finally {
      other.close();
    }
  });
});

describe('bridge', () => {
  it('runs commands round trip and rejects with the dispatcher error text', async () => {
    const { page } = await openApp(browser.context, serve);
    const direct = JSON.parse((await serve.post('/ipc/load_setting', {})).text);
    assert.equal(direct.ok, false);
    const r = await page.evaluate(async () => {
      const host = window.__VELORA_HOST__;
      const caught = (p) =>
        p.then(
          (v) => ({ value: v }),
          (e) => ({ error: e }),
        );
      await host.invoke('save_setting', { key: 'bridge_probe', value: 'daylight' });
      const key1 = await host.invoke('offline_key_get', { create: true });
      return {
        probe: await host.invoke('load_setting', { key: 'bridge_probe' }),
        missingKey: await caught(host.invoke('load_setting', {})),
        unknown: await caught(host.invoke('no_such_command')),
        key1,
        key2: await host.invoke('offline_key_get'),
        deleted: await host.invoke('offline_key_delete'),
        afterDelete: await host.invoke('offline_key_get', { create: false }),
      };
    });
    assert.equal(r.probe, 'daylight');
    assert.deepEqual(r.missingKey, { error: direct.error });
    assert.deepEqual(r.unknown, { error: 'Command no_such_command not found' });
    assert.match(r.key1, /^[A-Za-z0-9+/]{43}=$/);
    assert.equal(r.key2, r.key1);
    assert.equal(r.deleted, null);
    assert.equal(r.afterDelete, null);
    await page.reload();
    await page.waitForSelector('html[data-bridge="ok"]');
    assert.equal(await page.getAttribute('html', 'data-bridge-result'), '"daylight"');
    await screenshot(page, 'serve-command-round-trip');
    await page.close();
  });

  it('delivers backend events to the page listeners', async () => {
    const { page } = await openApp(browser.context, serve);
    await page.evaluate(async () => {
      window.__got = [];
      const off = await window.__VELORA_HOST__.listen('automations-fired', (p) =>
        window.__got.push(['a', p]),
      );
      await window.__VELORA_HOST__.listen('update-available', (p) => window.__got.push(['u', p]));
      window.__off = off;
    });
    const emit = (event, payload) => serve.post('/__velora/test/emit', { event, payload });
    assert.equal((await emit('automations-fired', 3)).status, 200);
    assert.equal((await emit('update-available', { version: '2.1.0' })).status, 200);
    await page.waitForFunction(() => window.__got.length === 2);
    await page.evaluate(() => window.__off());
    await emit('automations-fired', 4);
    await emit('update-available', { version: '2.2.0' });
    await page.waitForFunction(() => window.__got.length === 3);
    assert.deepEqual(await page.evaluate(() => window.__got), [
      ['a', 3],
      ['u', { version: '2.1.0' }],
      ['u', { version: '2.2.0' }],
    ]);
    await page.waitForSelector('html[data-last-event^="update-available"]');
    assert.equal(
      await page.getAttribute('html', 'data-last-event'),
      'update-available {"version":"2.2.0"}',
    );
    await screenshot(page, 'serve-backend-events');
    await page.close();
  });
});

describe('native operations', () => {
  it('answers dialogs from the script, opens only web, mail and phone links, refuses the rest', async () => {
    const { page } = await openApp(browser.context, serve);
    const before = JSON.parse((await serve.get('/__velora/test/native-log')).text).value.length;
    await serve.post('/__velora/dialog-script', [
      '/tmp/plan.velora',
      ['/tmp/a.png', '/tmp/b.png'],
      null,
    ]);
    const r = await page.evaluate(async () => {
      const host = window.__VELORA_HOST__;
      const caught = (p) =>
        p.then(
          (v) => ({ value: v ?? null }),
          (e) => ({ error: e }),
        );
      return {
        one: await host.dialog.open({ filters: [{ name: 'Project', extensions: ['velora'] }] }),
        many: await host.dialog.open({ multiple: true }),
        cancelled: await host.dialog.save({ defaultPath: 'plan.velora' }),
        message: await caught(host.dialog.message('Done', { title: 'Backup', kind: 'info' })),
        web: await caught(host.opener.openUrl('https://example.com/help')),
        file: await caught(host.opener.openUrl('file:///etc/passwd')),
        reveal: await caught(host.opener.revealItemInDir('/tmp/plan.velora')),
        close: await (
          await fetch('/__velora/native/close_window', {
            method: 'POST',
            headers: { 'X-Velora-Token': sessionStorage.getItem('velora.serve.token') },
            body: '{}',
          })
        ).json(),
      };
    });
    assert.equal(r.one, '/tmp/plan.velora');
    assert.deepEqual(r.many, ['/tmp/a.png', '/tmp/b.png']);
    assert.equal(r.cancelled, null);
    assert.deepEqual(r.message, { value: null });
    assert.deepEqual(r.web, { value: null });
    assert.deepEqual(r.file, {
      error: 'Only http, https, mailto and tel addresses can be opened.',
    });
    assert.deepEqual(r.reveal, { value: null });
    assert.deepEqual(r.close, {
      ok: false,
      error: 'The page may not call the native operation close_window.',
    });

    // The opener's click rule: new-window links and Ctrl/Shift clicks on openable addresses.
    await page.evaluate(() => {
      // Above anything the shell shows, so that the clicks land on the links.
      const box = document.createElement('div');
      box.style.cssText =
        'position:fixed;top:0;left:0;z-index:2147483647;background:#fff;padding:8px';
      document.body.appendChild(box);
      const add = (id, href, target) => {
        const a = document.createElement('a');
        a.id = id;
        a.href = href;
        if (target) a.target = target;
        a.textContent = id;
        a.style.display = 'block';
        box.appendChild(a);
      };
      add('blank', 'https://example.org/docs', '_blank');
      add('mail', 'mailto:team@example.org');
      add('plain', '#section');
      add('ftp', 'ftp://example.org/file', '_blank');
      add('taken', 'https://example.org/taken', '_blank');
      document.getElementById('taken').addEventListener('click', (e) => e.preventDefault());
      // Registered after the opener's listener: keeps the test's own clicks from navigating.
      window.addEventListener('click', (e) => e.preventDefault());
    });
    const pagesBefore = browser.context.pages().length;
    await page.click('#blank');
    await page.click('#mail', { modifiers: ['Control'] });
    await page.click('#plain');
    await page.click('#ftp');
    await page.click('#blank', { modifiers: ['Alt'] });
    await page.click('#blank', { modifiers: ['Meta'] });
    await page.click('#taken');
    await page.click('#plain', { modifiers: ['Shift'] });

    // The alert page script, on a page without the shell (whose dialogs take alert over).
    const bare = await browser.context.newPage();
    await bare.goto(`${serve.base}no-such-page#token=${serve.token}`);
    await bare.addScriptTag({ url: '/__velora/host.js' });
    assert.equal(await bare.evaluate(() => window.alert('Saved.') === undefined), true);
    const nativeLog = async () =>
      JSON.parse((await serve.get('/__velora/test/native-log')).text).value.slice(before);
    // alert does not wait for its request; closing the page before it is sent would drop it
    await until('the alert\'s request', async () =>
      (await nativeLog()).some((e) => e.args.text === 'Saved.'),
    );
    await bare.close();

    const log = await nativeLog();
    const opened = log.filter((e) => e.op === 'open_url').map((e) => e.args.url);
    assert.deepEqual(opened, [
      'https://example.com/help',
      'file:///etc/passwd',
      'https://example.org/docs',
      'mailto:team@example.org',
      `${serve.base}#section`, // Shift held: any http address, the page's own included
    ]);
    assert.deepEqual(
      log.filter((e) => e.op === 'message').map((e) => e.args.text),
      ['Done', 'Saved.'],
    );
    assert.equal(browser.context.pages().length, pagesBefore, 'no window opened by the page');
    assert.match(serve.stderr(), /open https:\/\/example\.org\/docs/);
    await screenshot(page, 'serve-native-operations');
    await page.close();
  });
});

describe('server files', () => {
  it('writes a downloaded file beneath the local folder and hands it to the opener', async () => {
    const { page } = await openApp(browser.context, serve);
    const mark = serve.stderr().length;
    await page.evaluate(() =>
      window.__VELORA_HOST__.invoke('open_server_file', { name: 'tide.txt', data: btoa('High water 06:12') }),
    );
    const opened = /velora-serve: open file (.*)\n/.exec(serve.stderr().slice(mark))?.[1] ?? '';
    assert.match(opened, /\/local\/server-files\/[^/]+_tide\.txt$/);
    assert.equal(readFileSync(opened, 'utf8'), 'High water 06:12');
    await page.close();
  });
});

describe('token and host checks', () => {
  it('refuses requests without the token and runs nothing', async () => {
    const { page } = await openApp(browser.context, serve);
    const outcome = await page.evaluate(async () => {
      const post = (path, headers) =>
        fetch(path, { method: 'POST', headers, body: '{"key":"bridge_probe","value":"stolen"}' });
      return {
        none: (await post('/ipc/save_setting', {})).status,
        wrong: (await post('/ipc/save_setting', { 'X-Velora-Token': '00' })).status,
        native: (await post('/__velora/native/message', {})).status,
        script: (await post('/__velora/dialog-script', {})).status,
        events: (await fetch('/events?token=nope')).status,
        probe: await window.__VELORA_HOST__.invoke('load_setting', { key: 'bridge_probe' }),
      };
    });
    assert.deepEqual(outcome, {
      none: 403,
      wrong: 403,
      native: 403,
      script: 403,
      events: 403,
      probe: 'daylight',
    });
    for (const host of [
      'evil.example',
      `evil.example:${serve.port}`,
      `127.0.0.1:${serve.port + 1}`,
    ]) {
      const status = await serve.raw(
        '/ipc/load_setting',
        { Host: host, 'X-Velora-Token': serve.token },
        '{"key":"theme"}',
      );
      assert.equal(status, 403, host);
    }
    const localhost = await serve.raw(
      '/ipc/load_setting',
      { Host: `localhost:${serve.port}`, 'X-Velora-Token': serve.token },
      '{"key":"theme"}',
    );
    assert.equal(localhost, 200);
    await screenshot(page, 'serve-token-refused');
    await page.close();
  });
});
