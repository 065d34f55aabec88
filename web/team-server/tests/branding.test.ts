// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BRAND_EVENT,
  BRAND_KEY,
  brand_icon,
  brand_logo,
  brand_name,
  refresh_branding,
  reload_branding,
  start_branding,
} from '../branding';
import { install_fake_fetch, type FakeReply } from './fakeFetch';

const BASE = 'http://127.0.0.1:8420';
let redraws = 0;
const onRedraw = () => (redraws += 1);
let stop: () => void = () => {};

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  document.head.replaceChildren();
  reload_branding();
  redraws = 0;
  window.addEventListener(BRAND_EVENT, onRedraw);
});

afterEach(() => {
  stop();
  window.removeEventListener(BRAND_EVENT, onRedraw);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function sign_in(): void {
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.user', JSON.stringify({ id: 'u1', email: 'a@b.c' }));
}

const favicon = () => document.querySelector<HTMLLinkElement>('link[rel~="icon"]')?.href ?? null;
const DATA_PNG = 'data:image/png;base64,iVBORw0KGgo=';

describe('branding from the server', () => {
  it.each<[string, Record<string, unknown>, string, string]>([
    [
      'no logo or icon',
      { logo_dark: '', icon: '', name: '' },
      '/velora-logo-dark.png',
      '/velora-icon.png',
    ],
    ['inline pictures', { logo_dark: DATA_PNG, icon: DATA_PNG, name: 'Acme' }, DATA_PNG, DATA_PNG],
    [
      'files of the team server',
      { logo_dark: BASE + '/api/files/l', icon: BASE + '/api/files/i' },
      BASE + '/api/files/l',
      BASE + '/api/files/i',
    ],
    [
      'addresses elsewhere',
      { logo_dark: 'http://elsewhere.example/l.png', icon: 'javascript:alert(1)' },
      '/velora-logo-dark.png',
      '/velora-icon.png',
    ],
  ])('%s → logo %s, icon %s', async (_n, body, logo, icon) => {
    sign_in();
    install_fake_fetch(() => ({ body }));
    await refresh_branding();
    expect(brand_logo()).toBe(logo);
    expect(brand_icon()).toBe(icon);
    expect(new URL(favicon()!, location.href).href).toBe(new URL(icon, location.href).href);
    expect(redraws).toBe(1);
  });

  it('keeps the stored branding across a restart and when the server fails', async () => {
    sign_in();
    install_fake_fetch(() => ({ body: { logo_dark: DATA_PNG, name: 'Acme', can_edit: true } }));
    await refresh_branding();
    reload_branding();
    install_fake_fetch((): FakeReply => ({ fail: 'Failed to fetch' }));
    await refresh_branding();
    expect(brand_name()).toBe('Acme');
    expect(brand_logo()).toBe(DATA_PNG);
    expect(JSON.parse(localStorage.getItem(BRAND_KEY)!)).toMatchObject({ can_edit: true });
  });

  it('asks nothing without a stored user, and drops the old keys at start', async () => {
    localStorage.setItem('velora.brand.logo', 'x');
    localStorage.setItem('velora.brand.name', 'Old');
    reload_branding();
    const calls = install_fake_fetch(() => ({ body: {} }));
    await refresh_branding();
    expect(calls).toEqual([]);
    expect(localStorage.getItem('velora.brand.logo')).toBeNull();
    expect(localStorage.getItem('velora.brand.name')).toBeNull();
    expect(brand_name()).toBe('');
  });
});

describe('branding timers', () => {
  it('sets the favicon and reads the branding after 1.5 s, then every 5 minutes', async () => {
    sign_in();
    const calls = install_fake_fetch(() => ({ body: { icon: DATA_PNG } }));
    stop = start_branding();
    await vi.advanceTimersByTimeAsync(1499);
    expect(calls).toHaveLength(0);
    expect(favicon()).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.map((c) => c.path)).toEqual(['/api/branding']);
    expect(favicon()).toBe(DATA_PNG);
    await vi.advanceTimersByTimeAsync(300000);
    expect(calls).toHaveLength(2);
  });

  it('redraws the logos when the theme changes', async () => {
    stop = start_branding();
    document.documentElement.setAttribute('data-theme', 'sand');
    document.documentElement.setAttribute('lang', 'en');
    await vi.advanceTimersByTimeAsync(0);
    expect(redraws).toBe(1);
  });
});
