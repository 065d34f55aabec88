// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_OPTIONS, type ReportOptions } from './options';
import { PREVIEW_DELAY_MS, ReportDialog } from './ReportDialog';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const frame = () => document.querySelector<HTMLIFrameElement>('iframe.rp-frame');

const withActivity = (o: ReportOptions) => `<p>${o.activity ? 'with' : 'without'} activity</p>`;

function open(build: (o: ReportOptions) => string = vi.fn(withActivity)) {
  const onDone = vi.fn();
  render(<ReportDialog boardName="<b>Alpha</b>" build={build} onDone={onDone} />);
  return { onDone };
}

describe('report dialog', () => {
  it('builds the preview once the choices settle, in a frame that runs no scripts', () => {
    const build = vi.fn(withActivity);
    open(build);
    expect(screen.getByRole('status').textContent).toBe('Rendering…');
    act(() => vi.advanceTimersByTime(PREVIEW_DELAY_MS));
    expect(frame()?.getAttribute('srcdoc')).toBe('<p>without activity</p>');
    expect(frame()?.getAttribute('sandbox')).toBe('allow-same-origin');
    expect(screen.getByText('<b>Alpha</b>').tagName).toBe('B');

    // Two quick changes make one rebuild, with both.
    fireEvent.click(screen.getByLabelText(/Activity log/));
    act(() => vi.advanceTimersByTime(PREVIEW_DELAY_MS / 2));
    fireEvent.click(screen.getByLabelText(/Landscape/));
    expect(screen.getByRole('status').textContent).toBe('Updating…');
    act(() => vi.advanceTimersByTime(PREVIEW_DELAY_MS));
    expect(build).toHaveBeenCalledTimes(2);
    expect(build.mock.calls[1]![0]).toMatchObject({ activity: true, landscape: false });
    expect(frame()?.getAttribute('srcdoc')).toBe('<p>with activity</p>');
    expect(frame()?.style.width).toBe('820px');
  });

  it('shows a build failure with its message', () => {
    open(() => {
      throw new Error('No board');
    });
    act(() => vi.advanceTimersByTime(PREVIEW_DELAY_MS));
    expect(screen.getByText('Preview could not be built: No board')).toBeTruthy();
  });

  it('answers the choices on Create PDF', () => {
    const { onDone } = open();
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'Letter' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create PDF' }));
    expect(onDone).toHaveBeenCalledWith({ ...DEFAULT_OPTIONS, paper: 'Letter' });
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['a click outside', () => fireEvent.mouseDown(document.querySelector('.dlg-backdrop')!)],
    ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
  ])('%s answers nothing', (_name, act) => {
    const { onDone } = open();
    act();
    expect(onDone).toHaveBeenCalledWith(null);
  });
});
