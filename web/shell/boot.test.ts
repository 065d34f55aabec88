// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  copyLegacyKeys,
  createErrorReporter,
  installErrorHandlers,
  startPopupKeeper,
} from './boot';
import { useBoard } from '../board/board';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('copy of the earlier product keys', () => {
  it('copies each separator form once, never over an existing key', () => {
    localStorage.setItem('kest.theme', 'sunset');
    localStorage.setItem('kest-grid.widths', '{"a":1}');
    localStorage.setItem('kest_last', 'b1');
    localStorage.setItem('kest.dateFormat', 'YYYY-MM-DD');
    localStorage.setItem('velora.dateFormat', 'DD-MM-YYYY');
    localStorage.setItem('kestrel', 'not ours');
    copyLegacyKeys();
    expect(localStorage.getItem('velora.theme')).toBe('sunset');
    expect(localStorage.getItem('velora-grid.widths')).toBe('{"a":1}');
    expect(localStorage.getItem('velora_last')).toBe('b1');
    expect(localStorage.getItem('velora.dateFormat')).toBe('DD-MM-YYYY');
    expect(localStorage.getItem('velorarel')).toBeNull();
    expect(localStorage.getItem('velora.legacy-keys')).toBe('1');
  });

  it('copies nothing on a second start, even when the old key changed', () => {
    localStorage.setItem('kest.theme', 'sunset');
    copyLegacyKeys();
    localStorage.setItem('kest.theme', 'ocean');
    localStorage.setItem('kest.new', 'x');
    copyLegacyKeys();
    expect(localStorage.getItem('velora.theme')).toBe('sunset');
    expect(localStorage.getItem('velora.new')).toBeNull();
  });

  it("applies the earlier product's theme copied after the store was created", async () => {
    localStorage.setItem('kest.theme', 'sunset');
    copyLegacyKeys();
    await useBoard.getState().init();
    expect(document.documentElement.dataset.theme).toBe('sunset');
  });
});

describe('error reporting', () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"><p>app</p></div>';
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  it('replaces the page before the first render, showing every report as text', () => {
    const toast = vi.fn();
    const r = createErrorReporter({ hasHost: true, toast });
    r.report('Crash during initial render', `<img src=x onerror="alert('x')"> & more`);
    expect(document.querySelector('img')).toBeNull();
    expect(document.querySelector('h1')!.textContent).toBe('Velora failed to start');
    expect(document.querySelector('h2')!.textContent).toBe('Crash during initial render');
    expect(document.querySelector('pre')!.textContent).toBe(
      `<img src=x onerror="alert('x')"> & more`,
    );
    expect(document.body.textContent).toContain(
      'Press Ctrl+Shift+I → Console for the full stack trace.',
    );
    expect(toast).not.toHaveBeenCalled();
  });

  it('turns later errors into a toast with the first line', () => {
    const toast = vi.fn();
    const r = createErrorReporter({ hasHost: true, toast });
    r.markRendered();
    r.report('Uncaught error', 'boom\n\nmain.js:1:2');
    expect(toast).toHaveBeenCalledWith('Something went wrong: boom');
    expect(document.getElementById('root')).not.toBeNull();
  });

  it('only warns about the missing host bridge outside a host', () => {
    const toast = vi.fn();
    const r = createErrorReporter({ hasHost: false, toast });
    r.report('Unhandled promise rejection', 'x', true);
    expect(console.warn).toHaveBeenCalled();
    expect(document.getElementById('root')).not.toBeNull();
  });

  it('formats window errors and rejections', () => {
    const report = vi.fn();
    const off = installErrorHandlers({ report, markRendered() {}, isRendered: () => true });
    window.dispatchEvent(
      new ErrorEvent('error', { message: 'bad', filename: 'app.js', lineno: 3, colno: 9 }),
    );
    const rejection = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.defineProperty(rejection, 'reason', { value: new Error('nope') });
    window.dispatchEvent(rejection);
    off();
    expect(report.mock.calls).toEqual([
      ['Uncaught error', 'bad\n\napp.js:3:9', false],
      ['Unhandled promise rejection', 'nope', false],
    ]);
  });
});

describe('pop-up keeper', () => {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(null)));
  const placed = (el: HTMLElement, left: number, top: number) => {
    el.style.position = 'fixed';
    el.getBoundingClientRect = () =>
      ({ left, top, right: left + 200, bottom: top + 100, width: 200, height: 100 }) as DOMRect;
    return el;
  };

  it('pulls a pop-up back inside the window, whether added whole or grown in place', async () => {
    const stop = startPopupKeeper();
    try {
      const menu = placed(document.createElement('div'), window.innerWidth - 50, 10);
      menu.setAttribute('role', 'menu');
      const holder = document.createElement('section');
      holder.append(menu);
      document.body.append(holder);
      await new Promise((r) => setTimeout(r, 0));
      await frame();
      expect(menu.style.left).toBe(`${window.innerWidth - 208}px`);

      // Content added inside an open pop-up that now reaches past the bottom edge.
      placed(menu, 10, window.innerHeight - 20);
      menu.append(document.createElement('button'));
      await new Promise((r) => setTimeout(r, 0));
      await frame();
      expect(menu.style.top).toBe(`${window.innerHeight - 108}px`);

      holder.remove();
    } finally {
      stop();
    }
  });

  // A fixed pop-up and a fixed element beside it, inside the window until `out` moves both past
  // its right edge without touching the page; only `change` may then wake the keeper.
  const changes: [string, boolean, (menu: HTMLElement, other: HTMLElement) => void][] = [
    ['content added to the pop-up', true, (menu) => menu.append(document.createElement('p'))],
    [
      'an attribute of its content',
      true,
      (menu) => menu.firstElementChild!.setAttribute('id', 'x'),
    ],
    ['its own style', true, (menu) => (menu.style.maxHeight = '90vh')],
    ['an element made a pop-up', true, (_, other) => other.setAttribute('role', 'listbox')],
    [
      'looks changed elsewhere',
      false,
      (_, other) => {
        other.dataset.presence = 'away';
        other.title = 'Ann · Away';
        other.className = 'ui-avatar';
        other.firstElementChild!.setAttribute('style', 'background: red');
      },
    ],
  ];
  describe.each([true, false])('with the pop-up open before the keeper: %s', (before) => {
    it.each(changes)('%s wakes the keeper: %s', async (_, wakes, change) => {
      let out = false;
      const fixed = (el: HTMLElement) => {
        el.style.position = 'fixed';
        el.append(document.createElement('span'));
        el.getBoundingClientRect = () => {
          const left = out ? window.innerWidth - 50 : 10;
          return {
            left,
            top: 10,
            right: left + 200,
            bottom: 110,
            width: 200,
            height: 100,
          } as DOMRect;
        };
        return el;
      };
      const menu = fixed(document.createElement('div'));
      menu.dataset.popup = '';
      const other = fixed(document.createElement('div'));
      const holder = document.createElement('section');
      holder.append(menu, other);
      const settle = async () => {
        await new Promise((r) => setTimeout(r, 0));
        await frame();
      };
      if (before) document.body.append(holder);
      const stop = startPopupKeeper();
      if (!before) document.body.append(holder);
      try {
        await settle();
        expect(menu.style.left).toBe('');
        out = true;
        change(menu, other);
        await settle();
        expect(menu.style.left).toBe(wakes ? `${window.innerWidth - 208}px` : '');
      } finally {
        stop();
        holder.remove();
      }
    });
  });
});
