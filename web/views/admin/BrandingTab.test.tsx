// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { reload_branding } from '../../team-server/branding';
import { reset_reachability } from '../../team-server/reachability';
import { install_fake_fetch, type FakeRequest } from '../../team-server/tests/fakeFetch';
import { BrandingTab, MAX_BRAND_BYTES } from './BrandingTab';

const SVG =
  'data:image/svg+xml;base64,' +
  btoa('<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>');
let calls: FakeRequest[] = [];
let brand: Record<string, string> = {};

function serve(initial: Record<string, string>) {
  brand = { logo_dark: '', logo_light: '', icon: '', name: '', ...initial };
  calls = install_fake_fetch((req) => {
    if (req.method === 'PUT') brand = { ...brand, ...(req.body as object) };
    return { body: brand };
  });
}
const puts = () => calls.filter((c) => c.method === 'PUT').map((c) => c.body);
const settle = () => act(async () => {});
const toast = () => useBoard.getState().toast;
const tile = (field: string) => document.querySelector(`[data-brand="${field}"]`) as HTMLElement;
async function choose(field: string, file: File) {
  const input = tile(field).querySelector('input[type="file"]') as HTMLInputElement;
  fireEvent.change(input, { target: { files: [file] } });
  // Every choice ends in a toast: the refusal, or the upload's answer once the file was read.
  await waitFor(() => expect(toast()).not.toBeNull());
  await settle();
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.user', JSON.stringify({ id: 'a', role: 'admin' }));
  reload_branding();
  reset_reachability();
  useBoard.setState({ toast: null });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('branding tab', () => {
  it.each([
    [MAX_BRAND_BYTES + 1, false],
    [MAX_BRAND_BYTES, true],
  ])('a logo of %i bytes is read and saved: %s', async (size, taken) => {
    serve({});
    render(<BrandingTab />);
    await settle();
    const read = vi.spyOn(FileReader.prototype, 'readAsDataURL');
    await choose('logo_dark', new File([new Uint8Array(size)], 'logo.png', { type: 'image/png' }));
    expect(read).toHaveBeenCalledTimes(taken ? 1 : 0);
    expect(puts().length).toBe(taken ? 1 : 0);
    expect(toast()).toBe(
      taken ? 'Company logo updated for everyone' : 'Please use an image under 1 MB',
    );
  });

  it('shows an uploaded SVG only as an image, never as markup', async () => {
    serve({ icon: SVG });
    render(<BrandingTab />);
    await settle();
    const img = tile('icon').querySelector('img') as HTMLImageElement;
    expect(img.getAttribute('src')).toBe(SVG);
    expect(document.querySelector('svg, script')).toBeNull();
    expect(tile('icon').textContent).toContain('Custom');
    expect(tile('logo_dark').textContent).not.toContain('Custom');
  });

  it('saves the name on leaving only when it changed', async () => {
    serve({ name: 'Acme' });
    render(<BrandingTab />);
    await settle();
    const name = screen.getByLabelText("Company name (shown as the logo's alt text)");
    expect((name as HTMLInputElement).value).toBe('Acme');
    fireEvent.blur(name);
    await settle();
    expect(puts()).toEqual([]);
    fireEvent.change(name, { target: { value: 'Acme Ltd' } });
    fireEvent.blur(name);
    await settle();
    expect(puts()).toEqual([{ name: 'Acme Ltd' }]);
    expect(toast()).toBe('Company name saved');
  });

  it('restores all three images one after another', async () => {
    serve({ logo_dark: SVG, logo_light: SVG, icon: SVG });
    render(<BrandingTab />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Restore the Velora logo' }));
    await settle();
    expect(puts()).toEqual([{ logo_dark: '' }, { logo_light: '' }, { icon: '' }]);
    expect(toast()).toBe('Velora logos restored for everyone');
    expect(screen.queryByRole('button', { name: 'Use default' })).toBeNull();
  });

  it('shows the server’s refusal as the toast', async () => {
    serve({});
    render(<BrandingTab />);
    await settle();
    install_fake_fetch(() => ({ status: 413, body: { error: 'Please use an image under 1 MB.' } }));
    await choose('icon', new File(['x'], 'i.gif', { type: 'image/gif' }));
    expect(toast()).toBe('Please use an image under 1 MB.');
  });
});
