// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { ScrollBus } from './ctx';

function scroller(): HTMLDivElement {
  const el = document.createElement('div');
  let left = 0;
  Object.defineProperty(el, 'scrollLeft', { get: () => left, set: (v: number) => (left = v) });
  return el;
}

function scrollTo(el: HTMLElement, left: number) {
  el.scrollLeft = left;
  el.dispatchEvent(new Event('scroll'));
}

describe('ScrollBus marks a table scrolled sideways', () => {
  it('follows the scroller and lets go of a scroller it no longer serves', () => {
    const bus = new ScrollBus();
    const first = scroller();
    first.scrollLeft = 40;
    bus.attach(first);
    expect(first.classList.contains('vt-sideways')).toBe(true);
    scrollTo(first, 0);
    expect(first.classList.contains('vt-sideways')).toBe(false);
    scrollTo(first, 120);
    expect(first.classList.contains('vt-sideways')).toBe(true);

    const next = scroller();
    bus.attach(next);
    expect(next.classList.contains('vt-sideways')).toBe(false);
    scrollTo(first, 0);
    expect(first.classList.contains('vt-sideways')).toBe(true);
    scrollTo(next, 8);
    expect(next.classList.contains('vt-sideways')).toBe(true);
  });
});
