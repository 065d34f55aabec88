// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { reload_branding, save_branding } from '../team-server/branding';
import { SidebarBrand } from './SidebarBrand';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

beforeEach(() => {
  localStorage.clear();
  reload_branding();
});
afterEach(cleanup);

// What the brand shows: the text, and the pictures' addresses.
function shown(collapsed: boolean) {
  const { container } = render(<SidebarBrand collapsed={collapsed} />);
  return {
    text: container.textContent,
    pictures: [...container.querySelectorAll('img')].map((i) => i.getAttribute('src')),
  };
}

describe('sidebar brand', () => {
  it.each([
    ['no branding', {}, false, { text: 'VVelora', pictures: [] }],
    ['a company name', { name: 'Acme' }, false, { text: 'VAcme', pictures: [] }],
    [
      'a company logo',
      { name: 'Acme', logo_dark: PNG, icon: PNG },
      false,
      { text: '', pictures: [PNG] },
    ],
    [
      'a company icon, collapsed',
      { logo_dark: PNG, icon: PNG },
      true,
      { text: '', pictures: [PNG] },
    ],
    [
      'a logo from elsewhere',
      { logo_dark: 'http://elsewhere.example/x.png' },
      false,
      { text: 'VVelora', pictures: [] },
    ],
  ])('%s', (_n, record, collapsed, want) => {
    save_branding(record);
    expect(shown(collapsed)).toEqual(want);
  });

  it('redraws when the branding changes', () => {
    const { container } = render(<SidebarBrand collapsed={false} />);
    act(() => save_branding({ name: 'Harbour Works' }));
    expect(container.textContent).toBe('VHarbour Works');
  });
});
