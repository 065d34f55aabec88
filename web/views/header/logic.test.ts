import { describe, expect, it } from 'vitest';
import type { View } from '../../board/board';
import {
  VIEW_KINDS,
  crumbTitle,
  headerDescription,
  hiddenApplied,
  hiddenFooter,
  kindIcon,
  orderedTabs,
  panelPosition,
  saveAsViewName,
  sortApplied,
  tabShift,
  viewDisplayName,
} from './logic';

const view = (id: string, pos: number, pinned = false, name = id): View => ({
  id,
  board_id: 'b',
  name,
  kind: 'table',
  pos,
  config: pinned ? { pinned: true } : {},
});

describe('view tabs', () => {
  it.each([
    ['Main Table', 'Table'],
    ['Audit', 'Activity log'],
    ['Audit log', 'Activity log'],
    ['RAID', 'RAID log'],
    ['Key Milestones', 'Key milestones'],
    ['Scrum', 'Scrum board'],
    ['Sprint', 'Sprint'],
    ['toString', 'toString'],
  ])('shows %j as %j', (name, want) => {
    expect(viewDisplayName(name)).toBe(want);
  });

  it('draws pinned views first, then by position', () => {
    const tabs = orderedTabs([view('a', 0), view('b', 9, true), view('c', 2), view('d', 1, true)]);
    expect(tabs.map((t) => t.id)).toEqual(['d', 'b', 'a', 'c']);
  });

  it('offers the eighteen kinds, and icons for kinds it does not offer', () => {
    expect(VIEW_KINDS).toHaveLength(18);
    expect(VIEW_KINDS.map((k) => k.kind).slice(0, 3)).toEqual(['table', 'kanban', 'timeline']);
    expect(kindIcon('contacts')).toBe(kindIcon('workload'));
    expect(kindIcon('map')).toBe(kindIcon('table'));
  });

  it('proposes "<name> (filtered)" when saving a view', () => {
    expect(saveAsViewName({ name: 'Sprint' })).toBe('Sprint (filtered)');
    expect(saveAsViewName(null)).toBe('View (filtered)');
  });

  it('opens panels left of the pointer, never closer than 12 px to the edge', () => {
    expect(panelPosition({ x: 500, y: 100 })).toEqual({ x: 350, y: 114 });
    expect(panelPosition({ x: 60, y: 0 })).toEqual({ x: 12, y: 14 });
  });

  // strip from 100 to 400
  it.each([
    ['in view', 150, 250, 0],
    ['touching both ends', 100, 400, 0],
    ['cut at the left', 60, 160, -40],
    ['cut at the right', 350, 450, 50],
    ['wholly right of the strip', 500, 600, 200],
    ['wider than the strip', 380, 800, 280],
  ])('scrolls the tab strip to a tab %s by its cut', (_, left, right, shift) => {
    expect(tabShift({ left, right }, { left: 100, right: 400 })).toBe(shift);
  });

  it('counts in the panel footers and toasts', () => {
    expect([hiddenFooter(0), hiddenFooter(1), hiddenFooter(2)]).toEqual([
      'All columns shown',
      '1 column hidden',
      '2 columns hidden',
    ]);
    expect(hiddenApplied(0)).toBe('Applied — all columns shown');
    expect([sortApplied(0), sortApplied(1), sortApplied(3)]).toEqual([
      'Applied — sorting cleared',
      'Applied — 1 sort',
      'Applied — 3 sorts',
    ]);
  });
});

describe('project header', () => {
  it.each([
    ['Board text', 'Meta text', { text: 'Board text', shown: true }],
    ['  ', 'Meta text', { text: 'Meta text', shown: true }],
    ['', '', { text: '4 items', shown: false }],
    [null, undefined, { text: '4 items', shown: false }],
  ])('description %j / %j', (board, meta, want) => {
    expect(headerDescription(board, meta, 4)).toEqual(want);
  });

  it.each([
    [{ view: 'table', boardName: 'Roadmap', settingsOpen: true }, { title: 'Settings' }],
    [{ view: 'home', boardName: null }, { title: 'Home' }],
    [{ view: 'portfolio', boardName: null }, { title: 'Programmes' }],
    [{ view: 'friends', boardName: null }, { title: 'Connections' }],
    [{ view: 'tasksdone', boardName: null }, { title: 'Completed' }],
    [
      { view: 'kanban', boardName: null },
      { icon: '📋', title: 'No project open' },
    ],
    [{ view: 'kanban', boardName: 'Roadmap' }, { title: 'Roadmap' }],
  ])('breadcrumb for %j', (opts, want) => {
    expect(crumbTitle(opts)).toEqual(want);
  });
});
