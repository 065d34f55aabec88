// @vitest-environment jsdom
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type Presence, reset_presence_for_tests, refresh_presence } from '../team-server/presence';
import { TOKEN_KEY } from '../team-server/serverUser';
import { install_fake_fetch } from '../team-server/tests/fakeFetch';
import { Avatar, avatarColor, avatarInitials } from './Avatar';

beforeEach(() => {
  localStorage.clear();
  reset_presence_for_tests();
});
afterEach(() => vi.unstubAllGlobals());

describe('Avatar', () => {
  it.each([
    ['javascript:alert(1)', false],
    ['http://elsewhere.example/p.png', false],
    ['/relative.png', false],
    ['https://cdn.example/p.png', true],
    ['data:image/png;base64,AAAA', true],
    ['http://127.0.0.1:8420/api/files/p.png', true],
  ])('with the picture %j draws a picture: %s', (src, picture) => {
    const { container } = render(<Avatar name="Ann Lee" src={src} />);
    expect(container.querySelector('img') !== null).toBe(picture);
    if (!picture) expect(container.textContent).toBe('AL');
  });

  it.each([
    ['', '?'],
    ['Cher', 'C'],
    ['Ann Marie Lee', 'AL'],
  ])('initials of %j are %s', (name, want) => {
    expect(avatarInitials(name)).toBe(want);
  });

  it('colours by the id first, then a given colour, then the name', () => {
    expect(avatarColor('Ann', 'u1', '#123456')).toBe('#123456');
    expect(avatarColor('Ann', 'u1', '#6C5CE7')).toBe(avatarColor('Zed', 'u1'));
    expect(avatarColor('Ann', null, '#abcdef')).toBe('#abcdef');
    expect(avatarColor('Ann')).toBe(avatarColor('Ann', null, '#56c271'));
  });

  it('shows a given presence, or the looked-up one with offline for the unknown', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    install_fake_fetch(() => ({ body: { users: [{ id: 'u1', name: 'Ann', presence: 'away' }] } }));
    const given = render(<Avatar name="Bo" presence="busy" size={40} />);
    const dot = given.container.querySelector<HTMLElement>('.ui-avatar-dot')!;
    expect(dot.style.width).toBe('12px');
    expect(given.container.firstElementChild!.getAttribute('title')).toBe('Bo · Busy');
    const plain = render(<Avatar name="Bo" />);
    expect(plain.container.querySelector('.ui-avatar-dot')).toBeNull();
    expect(plain.container.firstElementChild!.getAttribute('title')).toBe('Bo');
    const looked = render(<Avatar name="Ann" id="u1" showPresence size={10} />);
    const unknown = render(<Avatar name="Nobody" id="zz" showPresence />);
    await act(() => refresh_presence());
    expect(looked.container.firstElementChild!.getAttribute('title')).toBe('Ann · Away');
    expect(looked.container.querySelector<HTMLElement>('.ui-avatar-dot')!.style.width).toBe('8px');
    expect(unknown.container.firstElementChild!.getAttribute('title')).toBe('Nobody · Offline');
  });

  it('follows its person across readings and draws a given presence again after them', async () => {
    localStorage.setItem(TOKEN_KEY, 't');
    let now = 'away';
    install_fake_fetch(() => ({ body: { users: [{ id: 'u1', name: 'Ann', presence: now }] } }));
    const drawn = (container: HTMLElement) => {
      const el = container.firstElementChild as HTMLElement;
      const dot = el.querySelector<HTMLElement>('.ui-avatar-dot')!;
      return [el.title, el.dataset.presence, dot.getAttribute('aria-label')];
    };
    const expected = (presence: Presence) =>
      drawn(render(<Avatar name="Ann" presence={presence} />).container);
    const { container, rerender } = render(<Avatar name="Ann" id="u1" showPresence />);
    expect(drawn(container)).toEqual(expected('offline'));
    for (const next of ['away', 'online', 'busy'] as const) {
      now = next;
      await act(() => refresh_presence());
      expect(drawn(container)).toEqual(expected(next));
    }
    // The render that drew offline is React's last word, so giving offline changes no prop.
    rerender(<Avatar name="Ann" id="u1" presence="offline" />);
    expect(drawn(container)).toEqual(expected('offline'));
    now = 'away';
    await act(() => refresh_presence());
    expect(drawn(container)).toEqual(expected('offline'));
    rerender(<Avatar name="Ann" id="u1" showPresence />);
    expect(drawn(container)).toEqual(expected('away'));
  });
});
