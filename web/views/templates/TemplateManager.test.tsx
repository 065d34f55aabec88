// @vitest-environment jsdom
import { act, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { api } from '../../ipc/ipc';
import { TemplateManager, savedSubLine } from './TemplateManager';

afterEach(() => vi.restoreAllMocks());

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

it('working locally shows the refusal, the built-ins without actions and the empty sections', async () => {
  vi.spyOn(api, 'templateOverview').mockRejectedValue('Command template_overview not found');
  vi.spyOn(api, 'docTemplatesList').mockRejectedValue('Command doc_templates_list not found');
  vi.useFakeTimers();
  render(<TemplateManager />);
  await act(async () => void vi.runAllTimers());
  vi.useRealTimers();
  await screen.findByText('Couldn’t reach the company server: Command template_overview not found');
  expect(screen.getByText('PRINCE2 project')).toBeTruthy();
  expect(screen.getByText('Built-in · 10 columns · 5 groups')).toBeTruthy();
  expect(screen.queryByRole('button')).toBeNull();
  expect(screen.getByText('No company templates yet.')).toBeTruthy();
  expect(screen.getByText('No personal templates yet.')).toBeTruthy();
});
