// @vitest-environment jsdom
// A board the signed-in user may only read offers none of the controls that change it, on the
// Kanban cards and in the item drawer; a commenter still writes comments.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useBoard } from '../../board/board';
import { CellIndex } from '../../board/cellIndex';
import { boardRecord } from '../../board/testing/fakeApi';
import { testColumn, testItem } from '../../board/testing/records';
import type { BoardBundle } from '../../board/types';
import { serve_chat, sign_in_as } from '../../team-server/chat/testing/chatFakes';
import { record_board_access } from '../../team-server/routing/boardState';
import { ItemDrawer } from '../drawer/ItemDrawer';
import { KanbanView } from '../kanban/KanbanView';

const BUNDLE: BoardBundle = {
  board: boardRecord('b', 'Roadmap'),
  groups: [{ id: 'g', board_id: 'b', title: 'Phase 1', color: '#333', pos: 0, collapsed: 0 }],
  columns: [
    testColumn('st', 'status', 'Status', {
      labels: [
        { id: 0, text: 'Working on it', color: '#a60' },
        { id: 1, text: 'Done', color: '#080' },
      ],
    }),
    testColumn('pe', 'people', 'Owner', {}, 1),
    testColumn('pr', 'dropdown', 'Phase', { options: ['A', 'B'] }, 2),
  ],
  items: [testItem('i1', { name: 'Survey' }), testItem('i2', { name: 'Design' })],
  cells: [{ item_id: 'i1', column_id: 'st', value: { id: 0 } }],
  deps: [{ id: 'd1', pred_id: 'i2', succ_id: 'i1', type: 'FS', lag: 0 }],
  people: [],
  automations: [],
};

function open(role: string, openItem: string | null) {
  sign_in_as('u1', 'Ann Lee');
  record_board_access(role, 'company');
  const bundle = structuredClone(BUNDLE);
  useBoard.setState({
    boardId: 'b',
    bundle,
    cellIndex: CellIndex.of(bundle.cells),
    view: 'kanban',
    openItem,
    views: [],
    activeViewId: null,
  } as never);
}

beforeEach(() => {
  localStorage.clear();
  serve_chat({
    'GET /api/items/i1/comments': {
      body: {
        comments: [
          {
            id: 'c1',
            item_id: 'i1',
            author_id: 'u2',
            author: 'Bo Brown',
            body: 'Looks good',
            created_at: 1,
            parent_id: null,
          },
        ],
      },
    },
    'GET /api/people': { body: { people: [] } },
  });
});
afterEach(() => {
  cleanup();
  record_board_access('', '');
});

describe('a board the user may only read', () => {
  it.each([
    ['viewer', false],
    ['commenter', false],
    ['editor', true],
  ])('Kanban offers a %s drag, new cards and lane choices: %s', (role, offered) => {
    open(role, null);
    render(<KanbanView />);
    const card = document.querySelector('[data-item-id="i1"]') as HTMLElement;
    expect(card.getAttribute('draggable')).toBe(String(offered));
    expect(screen.queryAllByText('Add card').length > 0).toBe(offered);
    expect(screen.queryAllByRole('button', { name: 'Phase' })).toHaveLength(offered ? 1 : 0);
    expect(screen.queryAllByText(/can view this project but not change it/)).toHaveLength(
      offered ? 0 : 1,
    );
    // The card still opens.
    fireEvent.click(card);
    expect(useBoard.getState().openItem).toBe('i1');
  });

  it.each([
    ['viewer', false, false],
    ['commenter', false, true],
    ['editor', true, true],
  ])('the drawer offers a %s edits: %s, comments: %s', async (role, edits, comments) => {
    open(role, 'i1');
    render(<ItemDrawer />);
    await screen.findByText('Looks good');
    const drawer = screen.getByRole('complementary', { name: 'Item details' });
    // The name is renamed in place only by those who may change it.
    expect(screen.getByRole('heading', { name: 'Survey' }).title).toBe(
      edits ? 'Click to rename' : '',
    );
    // The quick fields (status, owner) are shown but take no input.
    const quick = drawer.querySelectorAll('.drw-quick-field');
    expect(quick.length).toBeGreaterThan(0);
    for (const f of quick) expect(f.querySelector('[inert]') !== null).toBe(!edits);

    const composer = drawer.querySelector('.drw-composer') as HTMLElement;
    expect(composer.hidden).toBe(!comments);
    expect(screen.queryAllByRole('button', { name: 'Reply' })).toHaveLength(comments ? 1 : 0);
    expect(screen.queryAllByText(/read the comments on this project but not add any/)).toHaveLength(
      comments ? 0 : 1,
    );

    fireEvent.click(screen.getByRole('tab', { name: 'All fields' }));
    expect(screen.queryAllByRole('button', { name: '+ Add subitem' })).toHaveLength(edits ? 1 : 0);
    fireEvent.click(screen.getByRole('tab', { name: /Dependencies/ }));
    await waitFor(() =>
      expect(drawer.querySelector('.drw-links')?.textContent).toContain('Design'),
    );
    for (const name of ['+ Link', 'Remove link', /Recalculate dates/]) {
      expect(screen.queryAllByRole('button', { name })).toHaveLength(edits ? 1 : 0);
    }
  });
});
