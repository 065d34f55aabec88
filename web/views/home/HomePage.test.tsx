// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { boardRecord, emptyBundle } from '../../board/testing/fakeApi';
import { testColumn, testItem } from '../../board/testing/records';
import type { BoardBundle } from '../../board/types';
import { useBoard } from '../../board/board';
import { api } from '../../ipc/ipc';
import { registerCard } from './cards/extra';
import { quickNote } from './cards/personalCards';
import { WIDGETS } from './grid/catalogue';
import { HomeGrid, HomePage } from './HomePage';
import { resetHomeCache, useHomeData } from './loader';

const DAY = 86_400_000;
const NOW = Date.parse('2026-03-11T12:00:00Z');
const HOSTILE = '<img src=x onerror="window.__pwned=1">';

function hostileBundle(): BoardBundle {
  return {
    ...emptyBundle({
      ...boardRecord('p1', HOSTILE),
      color: 'red;background:url(javascript:alert(1))',
      description: '<b>bold</b>',
    }),
    groups: [{ id: 'g', board_id: 'p1', title: HOSTILE, color: 'url(x)', pos: 0, collapsed: 0 }],
    columns: [
      testColumn('st', 'status', 'Status', {
        labels: [{ id: 1, text: `Stuck ${HOSTILE}`, color: 'url(javascript:x)' }],
      }),
      testColumn('d', 'date', 'Due', {}, 1),
      testColumn('n', 'number', HOSTILE, { unit: HOSTILE }, 2),
    ],
    items: [testItem('i1', { name: HOSTILE, updated_at: NOW - DAY })],
    cells: [
      { item_id: 'i1', column_id: 'st', value: { id: 1 } },
      { item_id: 'i1', column_id: 'd', value: { date: NOW - 3 * DAY } },
      { item_id: 'i1', column_id: 'n', value: 5 },
    ],
  };
}

beforeEach(() => {
  localStorage.clear();
  resetHomeCache();
  vi.spyOn(api, 'notesList').mockResolvedValue([]);
  localStorage.setItem(
    'velora.home-widgets.v10b',
    JSON.stringify(Object.fromEntries(WIDGETS.map((w) => [w.key, true]))),
  );
});

afterEach(() => {
  cleanup();
  useBoard.setState({ boards: [] });
  vi.restoreAllMocks();
});

const show = (bundles: BoardBundle[]) =>
  act(() =>
    useHomeData.setState({ data: { bundles, at: NOW, raid: new Map(), drift: new Map() } }),
  );

describe('home cards', () => {
  it('draw every text from a bundle as text and refuse colours that are not colours', () => {
    show([hostileBundle()]);
    const { container } = render(<HomeGrid scope="__all" mode="home" />);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('b')?.textContent).not.toBe('bold');
    expect(container.innerHTML).not.toMatch(/javascript|url\(x\)/);
    const overdue = container.querySelector('[data-widget="overdue"]') as HTMLElement;
    expect(within(overdue).getByText(HOSTILE, { selector: '.hc-row-name' })).toBeTruthy();
    const blocked = container.querySelector('[data-widget="blocked"]') as HTMLElement;
    expect(within(blocked).getByText(`Stuck ${HOSTILE}`)).toBeTruthy();
  });

  it('leaves a clear slot for cards other modules draw', () => {
    show([hostileBundle()]);
    const off = registerCard('roadmap', (ctx) => (
      <p>{`roadmap of ${ctx.summary.projects.length} over ${ctx.allProjects.length}`}</p>
    ));
    try {
      render(<HomeGrid scope="prog:x" mode="programme" boardIds={[]} />);
      expect(screen.getByText('roadmap of 0 over 1')).toBeTruthy();
    } finally {
      off();
    }
  });

  it('draw the project tiles on the home only, leaving no empty frame on a programme', () => {
    show([hostileBundle()]);
    const home = render(<HomeGrid scope="__all" mode="home" />);
    expect(home.container.querySelector('[data-widget="projects"] .hc-project')).not.toBeNull();
    home.unmount();
    const { container } = render(<HomeGrid scope="prog:x" mode="programme" boardIds={['p1']} />);
    expect(container.querySelector('[data-widget="kpis"]')).not.toBeNull();
    expect(container.querySelector('[data-widget="projects"]')).toBeNull();
  });

  it.each([
    ['nothing is due this week', 'None due this week', -3 * DAY],
    ['an open item is due this week', '0% this week', 2 * DAY],
  ])('the greeting ring when %s reads %s', (_, ring, due) => {
    const b = hostileBundle();
    b.cells = b.cells.map((c) => (c.column_id === 'd' ? { ...c, value: { date: NOW + due } } : c));
    show([b]);
    render(<HomeGrid scope="__all" mode="home" />);
    expect(screen.getByRole('img', { name: /this week$/ }).getAttribute('aria-label')).toBe(ring);
  });

  it('open a list of a key number, and Escape closes it', () => {
    show([hostileBundle()]);
    render(<HomeGrid scope="__all" mode="home" />);
    fireEvent.click(screen.getByText('Overdue', { selector: '.hc-kpi-label' }));
    const dialog = screen.getByRole('dialog', { name: 'Overdue' });
    expect(within(dialog).getByText(HOSTILE, { selector: '.hc-row-name' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the home grid', () => {
  it('drops a project that left the board list since the last load', () => {
    show([hostileBundle(), { ...emptyBundle(boardRecord('p2', 'Second')) }]);
    act(() => useBoard.setState({ boards: [boardRecord('p2', 'Second')] }));
    const { container } = render(<HomeGrid scope="__all" mode="home" />);
    const names = [...container.querySelectorAll('.hc-project-name')].map((e) => e.textContent);
    expect(names).toEqual(['Second']);
  });
});

// Working locally, Home tells an empty project list from a backend that does not answer.
describe('home with no projects to show', () => {
  it.each([
    ['an empty list', () => Promise.resolve([]), /^There are no projects yet\. Create/, null],
    [
      'a backend that does not answer',
      () => Promise.reject(new Error('connection refused')),
      "Velora's backend cannot be reached",
      'The request failed with: connection refused',
    ],
  ])('%s', async (_, listBoards, heading, detail) => {
    vi.spyOn(api, 'listBoards').mockImplementation(listBoards);
    vi.spyOn(api, 'programmesList').mockImplementation(listBoards);
    render(<HomePage mode="home" />);
    await screen.findByText(heading);
    expect(screen.queryByText(/on this server/)).toBeNull();
    expect(screen.queryByText(/^Programmes:/)).toBeNull();
    if (detail) expect(screen.getByText(detail)).toBeTruthy();
    else expect(screen.queryByText(/cannot be reached/)).toBeNull();
  });

  it('tries again and shows the projects once the backend answers', async () => {
    const list = vi.spyOn(api, 'listBoards').mockRejectedValueOnce(new Error('refused'));
    vi.spyOn(api, 'programmesList').mockResolvedValue([]);
    render(<HomePage mode="home" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Try again' }));
    list.mockResolvedValue([]);
    await screen.findByText(/^There are no projects yet\./);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('quick notes', () => {
  it.each([
    [
      'Call the council\nabout <permits> & fees',
      'Call the council',
      '<p>Call the council<br>about &lt;permits&gt; &amp; fees</p>',
    ],
    ['A'.repeat(50), 'A'.repeat(40), `<p>${'A'.repeat(50)}</p>`],
  ])('%j is saved with its first line as title and the text escaped', (text, title, body) => {
    expect(quickNote(text)).toEqual({
      title,
      body,
      color: 'default',
      reminder_at: null,
      repeat: null,
      links: [],
    });
  });
});
