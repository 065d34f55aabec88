// @vitest-environment jsdom
// Only scrollers left away from the top left are asked to scroll back: asking one already there
// lays out the whole page before its first paint.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { scrollHome } from './scrollHome';

function scroller(cls: string, top: number, left = 0): HTMLElement {
  const el = document.createElement('div');
  if (cls) el.className = cls;
  Object.defineProperty(el, 'scrollTop', { value: top, configurable: true });
  Object.defineProperty(el, 'scrollLeft', { value: left, configurable: true });
  el.scrollTo = vi.fn() as unknown as HTMLElement['scrollTo'];
  document.body.append(el);
  el.dispatchEvent(new Event('scroll'));
  return el;
}

afterEach(() => document.body.replaceChildren());

describe('scrollHome', () => {
  it.each([
    ['a table scrolled down', 'table-frame', 120, 0, true],
    ['a grid scrolled right', 'grid-scroll', 0, 40, true],
    ['a table at the top left', 'table-frame', 0, 0, false],
    ['a scrolled element that is no page scroller', 'menu-list', 80, 0, false],
  ])('%s', (_name, cls, top, left, asked) => {
    const el = scroller(cls, top, left);
    scrollHome(null);
    expect(el.scrollTo).toHaveBeenCalledTimes(asked ? 1 : 0);
  });

  it('resets the content area, and forgets a scroller once it is back or gone', () => {
    const content = scroller('', 300);
    const gone = scroller('board-scroll', 50);
    scrollHome(content);
    expect(content.scrollTo).toHaveBeenCalledWith(0, 0);
    expect(gone.scrollTo).toHaveBeenCalledTimes(1);

    Object.defineProperty(content, 'scrollTop', { value: 0 });
    content.dispatchEvent(new Event('scroll'));
    gone.remove();
    scrollHome(content);
    expect(content.scrollTo).toHaveBeenCalledTimes(1);
    expect(gone.scrollTo).toHaveBeenCalledTimes(1);
  });
});
