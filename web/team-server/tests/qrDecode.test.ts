// @vitest-environment node
// Every symbol drawn by Chromium and read back by zbarimg: the capacity edge of each version and
// text beyond ASCII. Needs chromium and zbar-tools (scripts/bootstrap.sh installs both).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { byte_capacity, MAX_VERSION } from '../qrCodewords';
import { penalty } from '../qrMatrix';
import { QR_TOO_LONG, qr_svg } from '../qrSvg';

let browser: Browser;
let page: Page;
const dir = mkdtempSync(join(tmpdir(), 'velora-qr-'));

beforeAll(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu'],
  });
  page = await browser.newPage();
});

afterAll(async () => {
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
});

function modules_of(svg: string): number {
  return Number(/viewBox="0 0 (\d+) /.exec(svg)?.[1]) - 8;
}

async function decode(text: string, name: string): Promise<string> {
  const probe = qr_svg(text);
  const svg = qr_svg(text, (modules_of(probe) + 8) * 4);
  await page.setContent(`<body style="margin:0;background:#fff">${svg}</body>`);
  const file = join(dir, name + '.png');
  writeFileSync(file, await page.locator('svg').screenshot());
  // Raw bytes: zbar's own charset guess misreads a lone non-ASCII letter in ASCII text.
  const out = execFileSync('zbarimg', ['--raw', '-q', '-Sbinary', file]);
  return new TextDecoder('utf-8', { fatal: true }).decode(out).replace(/\n$/, '');
}

// Printable text of an exact byte length, varied so that every mask has something to judge.
function text_of(length: number, seed: number): string {
  const alphabet = 'otpauth://totp/Velora:ana@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Velora ';
  let s = '';
  for (let i = 0; i < length; i++) s += alphabet[(i * 7 + seed) % alphabet.length];
  return s;
}

describe('qr_svg read back', () => {
  const versions = Array.from({ length: MAX_VERSION }, (_, i) => i + 1);

  it.each(versions)('version %i at its capacity edge', async (version) => {
    const text = text_of(byte_capacity(version), version);
    expect(modules_of(qr_svg(text))).toBe(version * 4 + 17);
    if (version < MAX_VERSION) {
      expect(modules_of(qr_svg(text + 'x'))).toBe(version * 4 + 21);
    }
    expect(await decode(text, 'v' + version)).toBe(text);
  });

  it.each([
    ['accents and dashes', 'Zoë Brontë — café crème'],
    ['CJK and symbols', '東京の会議 ✓ 2026 €'],
    [
      'an authenticator address',
      'otpauth://totp/Velora%20Nexa:zoë@example.com?secret=JBSWY3DPEHPK3PXP',
    ],
  ])('%s', async (_label, text) => {
    expect(await decode(text, 'u' + text.length)).toBe(text);
  });

  it('refuses one byte more than version 10 holds', () => {
    const edge = byte_capacity(MAX_VERSION);
    expect(() => qr_svg('a'.repeat(edge))).not.toThrow();
    expect(() => qr_svg('a'.repeat(edge + 1))).toThrow(QR_TOO_LONG);
    expect(() => qr_svg('é'.repeat(Math.ceil((edge + 1) / 2)))).toThrow(QR_TOO_LONG);
  });

  it('draws a labelled picture of the asked size on white', () => {
    const svg = qr_svg('hello', 208);
    expect(svg).toContain('width="208" height="208"');
    expect(svg).toContain('role="img" aria-label="QR code"');
    expect(svg).toContain('shape-rendering="crispEdges"');
    expect(svg).toContain('fill="#fff"');
  });
});

describe('mask penalty', () => {
  const grid = (f: (x: number, y: number) => boolean) =>
    Array.from({ length: 21 }, (_, y) => Array.from({ length: 21 }, (_, x) => f(x, y)));

  it.each([
    // 42 lines of one run of 21 (19 each), 400 blocks (3 each), 0% dark (90).
    ['all light', grid(() => false), 42 * 19 + 400 * 3 + 90],
    ['a checkerboard', grid((x, y) => (x + y) % 2 === 0), 0],
    // Row 0 holds a finder look-alike with light on both sides (two matches, 80) and a light
    // run of 14 (12); 20 light rows (19 each); five columns of a run of 20 (18) and sixteen of
    // 21 (19); 7 of the 400 blocks are mixed; 5 dark of 441 (90).
    [
      'one finder look-alike',
      grid((x, y) => y === 0 && [0, 2, 3, 4, 6].includes(x)),
      80 + 12 + 20 * 19 + (5 * 18 + 16 * 19) + 393 * 3 + 90,
    ],
  ])('scores %s', (_label, g, score) => {
    expect(penalty(g)).toBe(score);
  });
});
