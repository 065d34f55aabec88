// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useDialogQueue } from '../../ui/Dialog';
import { AnnouncementsPage } from './AnnouncementsPage';

const stored = [
  { id: 'e1', title: 'Summer party', kind: 'event', read: false, created_at: 3, event_at: 1 },
  { id: 'e2', title: 'Old event', kind: 'event', read: true, created_at: 2 },
  {
    id: 'p1',
    title: 'New <b>policy</b>',
    body: '<img src=x onerror=alert(1)>',
    kind: 'policy',
    read: false,
    created_at: 1,
    ack_required: true,
  },
];

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('velora.v41.announcements', JSON.stringify(stored));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const titles = () => screen.queryAllByRole('heading', { level: 3 }).map((h) => h.textContent);

describe('announcements page', () => {
  it('a kind filter, then "Unread", shows unread announcements of every kind', async () => {
    render(<AnnouncementsPage />);
    await screen.findByText('Summer party');
    fireEvent.click(screen.getByRole('button', { name: 'Event' }));
    expect(titles()).toEqual(['Summer party', 'Old event']);
    fireEvent.click(screen.getByRole('button', { name: 'Unread' }));
    expect(titles()).toEqual(['Summer party', 'New <b>policy</b>']);
    fireEvent.click(screen.getByRole('button', { name: 'Needs acknowledging' }));
    expect(titles()).toEqual(['New <b>policy</b>']);
  });

  it('draws titles and bodies as text and acknowledges once', async () => {
    const { container } = render(<AnnouncementsPage />);
    await screen.findByText('New <b>policy</b>');
    expect(container.querySelector('img, b')).toBeNull();
    expect(screen.getByText('0 of 1 acknowledged')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Acknowledge' }));
    expect(await screen.findByText('✓ You acknowledged')).toBeTruthy();
    expect(screen.getByText('1 of 1 acknowledged')).toBeTruthy();
  });

  it('clicking an unread card marks it read; the menu offers the poster its entries in order', async () => {
    render(<AnnouncementsPage />);
    const card = (await screen.findByText('Summer party')).closest('li') as HTMLElement;
    fireEvent.click(card);
    await waitFor(() => expect(within(card).queryByText('NEW')).toBeNull());
    fireEvent.contextMenu(card, { clientX: 5000, clientY: 5000 });
    const menu = screen.getByRole('menu');
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((b) => b.textContent),
    ).toEqual([
      'Edit',
      'Pin to top',
      'Show as Home banner',
      'Mark as unread',
      'Copy text',
      'Delete',
    ]);
    // Kept inside the window however far right and low the pointer was.
    expect(parseInt(menu.style.left)).toBe(window.innerWidth - 230);
    expect(parseInt(menu.style.top)).toBe(window.innerHeight - (38 * 6 + 30));
  });

  it('deletes only after the confirmation', async () => {
    render(<AnnouncementsPage />);
    const card = (await screen.findByText('Old event')).closest('li') as HTMLElement;
    fireEvent.contextMenu(card);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    const req = useDialogQueue.getState().queue[0];
    expect(req).toMatchObject({ kind: 'confirm', title: 'Delete “Old event”?' });
    if (req?.kind === 'confirm') req.resolve(true);
    useDialogQueue.getState().shift();
    await waitFor(() => expect(screen.queryByText('Old event')).toBeNull());
  });

  it('posts a new announcement only once it has a title', async () => {
    render(<AnnouncementsPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'New announcement' }));
    const post = screen.getByRole('button', { name: 'Post' }) as HTMLButtonElement;
    expect(post.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Title'), { target: { value: 'Town hall' } });
    fireEvent.click(post);
    expect(await screen.findByRole('heading', { name: 'Town hall' })).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
