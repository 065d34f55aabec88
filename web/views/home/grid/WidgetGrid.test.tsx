// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_ORDER } from './catalogue';
import { WidgetGrid } from './WidgetGrid';

vi.mock('../../../ui/Dialog', () => ({ confirm: vi.fn(() => Promise.resolve(true)) }));

const cards = () =>
  [...document.querySelectorAll<HTMLElement>('.hg-card')].map((c) => c.dataset.widget);
const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null') as unknown;
const body = (key: string) => <p>{`body of ${key}`}</p>;

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('the widget grid', () => {
  it('shows the default cards of a mode, leaving out home-only cards on a programme', () => {
    render(<WidgetGrid scope="prog:p1" mode="programme" renderCard={body} />);
    expect(cards()).toEqual(['kpis', 'projects', 'cal', 'dueSoon']);
    cleanup();
    render(
      <WidgetGrid scope="__all" mode="home" renderCard={(k) => (k === 'cal' ? null : body(k))} />,
    );
    expect(cards()).toEqual([
      'greet',
      'kpis',
      'projects',
      'mytasks',
      'programmes',
      'dueSoon',
      'notes',
    ]);
  });

  it('edits a programme layout in its own scope and resets it to the home one', async () => {
    localStorage.setItem('velora.home-widgets.v10b', JSON.stringify({ status: true }));
    render(<WidgetGrid scope="prog:p1" mode="programme" renderCard={body} />);
    expect(cards()).toContain('status');

    fireEvent.click(screen.getByText('Customise'));
    const status = document.querySelector<HTMLElement>('[data-widget="status"]')!;
    fireEvent.click(within(status).getByRole('button', { name: 'Remove from home' }));
    expect(cards()).not.toContain('status');
    expect(stored('velora.home-widgets.v10b.prog:p1')).toMatchObject({ status: false });
    expect(stored('velora.home-widgets.v10b')).toEqual({ status: true });

    await act(async () => fireEvent.click(screen.getByText('Reset layout')));
    expect(cards()).toContain('status');
    expect(localStorage.getItem('velora.home-widgets.v10b.prog:p1')).toBeNull();
  });

  it('adds a card from the gallery at the end and marks shown cards', () => {
    render(<WidgetGrid scope="__all" mode="home" renderCard={body} />);
    fireEvent.click(screen.getByText('Add widget'));
    const gallery = screen.getByRole('dialog', { name: 'Add a widget' });
    const row = (k: string) => gallery.querySelector<HTMLElement>(`[data-widget="${k}"]`)!;
    expect(within(row('greet')).getByText('On your home')).toBeTruthy();
    fireEvent.click(within(row('evm')).getByText('+ Add'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(cards().at(-1)).toBe('evm');
    expect(screen.getByRole('status').textContent).toBe('Cost & schedule (EVM) added');
    expect(screen.getByText('Done')).toBeTruthy();
    expect((stored('velora.home-order.v10b') as string[]).at(-1)).toBe('evm');
  });

  it('sets width and height from the edit controls, greeting and key numbers having none', () => {
    render(<WidgetGrid scope="__all" mode="home" renderCard={body} />);
    fireEvent.click(screen.getByText('Customise home'));
    for (const k of ['greet', 'kpis']) {
      const card = document.querySelector<HTMLElement>(`[data-widget="${k}"]`)!;
      expect(within(card).queryByRole('button', { name: 'Remove from home' })).toBeNull();
    }
    const cal = document.querySelector<HTMLElement>('[data-widget="cal"]')!;
    fireEvent.click(within(cal).getByTitle('Full width'));
    fireEvent.change(within(cal).getByLabelText('Height'), { target: { value: '360' } });
    expect(stored('velora.home-sizes.v10b')).toEqual({ cal: { w: 12, h: 360 } });
    expect([cal.dataset.w, cal.style.height]).toEqual(['12', '360px']);
    fireEvent.click(screen.getByText('Done'));
    expect(screen.getByRole('status').textContent).toBe('Home layout saved');
  });

  it('double-clicking the right edge sets half width, the bottom edge automatic height', () => {
    localStorage.setItem('velora.home-sizes.v10b', JSON.stringify({ cal: { w: 12, h: 480 } }));
    render(<WidgetGrid scope="__all" mode="home" renderCard={body} />);
    const cal = document.querySelector<HTMLElement>('[data-widget="cal"]')!;
    fireEvent.doubleClick(cal.querySelector('.hg-handle-r')!);
    expect(stored('velora.home-sizes.v10b')).toEqual({ cal: { w: 6, h: 480 } });
    fireEvent.doubleClick(cal.querySelector('.hg-handle-b')!);
    expect(stored('velora.home-sizes.v10b')).toEqual({ cal: { w: 6, h: 0 } });
  });

  it('copies the home cards and order into a programme', () => {
    const first = (...keys: string[]) => [
      ...keys,
      ...DEFAULT_ORDER.filter((k) => !keys.includes(k)),
    ];
    localStorage.setItem('velora.home-order.v10b', JSON.stringify(first('cal', 'kpis')));
    localStorage.setItem('velora.home-order.v10b.prog:p1', JSON.stringify(first('dueSoon')));
    render(<WidgetGrid scope="prog:p1" mode="programme" renderCard={body} />);
    expect(cards()[0]).toBe('dueSoon');
    fireEvent.click(screen.getByText('Copy from All projects'));
    expect(cards().slice(0, 2)).toEqual(['cal', 'kpis']);
  });
});
