// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../ipc/ipc';
import { DialogHost, useDialogQueue } from '../../ui/Dialog';
import { TemplateManager, savedSubLine } from './TemplateManager';

afterEach(() => {
  cleanup();
  useDialogQueue.setState({ queue: [] });
  vi.restoreAllMocks();
});

it.each([
  [
    { id: 'a', name: 'A', columns: 1, groups: 1, items: 1, scope: 'items' },
    '1 column · 1 group · 1 item',
  ],
  [
    { id: 'b', name: 'B', category: 'Custom', columns: 4, groups: 2, scope: 'structure' },
    'Custom · 4 columns · 2 groups · structure only',
  ],
])('the sub-line of a saved template', (t, want) => {
  expect(savedSubLine(t)).toBe(want);
});

it('working locally asks no company server, shows no error and lists the built-ins', async () => {
  const overview = vi.spyOn(api, 'templateOverview').mockRejectedValue('not found');
  const docs = vi.spyOn(api, 'docTemplatesList').mockRejectedValue('not found');
  vi.spyOn(api, 'listTemplates').mockResolvedValue([]);
  vi.useFakeTimers();
  render(<TemplateManager />);
  await act(async () => void vi.runAllTimers());
  vi.useRealTimers();
  await screen.findByText('PRINCE2 project');
  expect(screen.getByText('Built-in · 10 columns · 5 groups')).toBeTruthy();
  expect(screen.queryByRole('button')).toBeNull();
  expect(screen.queryByText(/company server|not found/)).toBeNull();
  expect(screen.getByText('No company templates yet.')).toBeTruthy();
  expect(screen.getByText(/working on this computer only/)).toBeTruthy();
  expect(overview).not.toHaveBeenCalled();
  expect(docs).not.toHaveBeenCalled();
});

// Working locally the templates saved on this computer are listed, as the gallery lists them,
// and each can be deleted after a confirmation; the list then reloads.
describe('working locally with saved templates', () => {
  let stored: { id: string; name: string; columns: number; groups: number; scope: string }[];
  const open = async () => {
    vi.spyOn(api, 'templateOverview').mockRejectedValue('Command template_overview not found');
    vi.spyOn(api, 'docTemplatesList').mockRejectedValue('Command doc_templates_list not found');
    vi.spyOn(api, 'listTemplates').mockImplementation(async () => stored.map((t) => ({ ...t })));
    vi.useFakeTimers();
    render(
      <>
        <TemplateManager />
        <DialogHost />
      </>,
    );
    await act(async () => void vi.runAllTimers());
    vi.useRealTimers();
    await screen.findByText('Sprint kit');
  };
  const rowOf = (name: string) => screen.getByText(name).closest('.tm-row') as HTMLElement;
  const answer = async (button: 'Cancel' | 'Delete') => {
    const dialog = await screen.findByRole('alertdialog');
    expect(dialog.getAttribute('aria-label')).toBe('Delete “Sprint kit”?');
    expect(
      within(dialog).getByText(
        'It will disappear for everyone in the company. Projects already created from it are not affected.',
      ),
    ).toBeTruthy();
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: button })));
  };

  beforeEach(() => {
    stored = [
      { id: 't1', name: 'Sprint kit', columns: 4, groups: 2, scope: 'items' },
      { id: 't2', name: 'Site plan', columns: 1, groups: 1, scope: 'structure' },
    ];
  });

  it('lists them with their counts and deletes one only once confirmed', async () => {
    const del = vi.spyOn(api, 'deleteTemplate').mockImplementation(async (id: string) => {
      stored = stored.filter((t) => t.id !== id);
      return null;
    });
    await open();
    expect(
      within(rowOf('Site plan')).getByText('1 column · 1 group · structure only'),
    ).toBeTruthy();

    fireEvent.click(within(rowOf('Sprint kit')).getByRole('button', { name: 'Delete' }));
    await answer('Cancel');
    expect(del).not.toHaveBeenCalled();
    expect(screen.getByText('Sprint kit')).toBeTruthy();

    fireEvent.click(within(rowOf('Sprint kit')).getByRole('button', { name: 'Delete' }));
    await answer('Delete');
    expect(del).toHaveBeenCalledWith('t1');
    await vi.waitFor(() => expect(screen.queryByText('Sprint kit')).toBeNull());
    expect(screen.getByText('Site plan')).toBeTruthy();
  });

  it('shows a failed delete as its own text and keeps the template', async () => {
    vi.spyOn(api, 'deleteTemplate').mockRejectedValue('Template not found');
    await open();
    fireEvent.click(within(rowOf('Sprint kit')).getByRole('button', { name: 'Delete' }));
    await answer('Delete');
    expect(await screen.findByText('Template not found')).toBeTruthy();
    expect(screen.getByText('Sprint kit')).toBeTruthy();
  });
});
