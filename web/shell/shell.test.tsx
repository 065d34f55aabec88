// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../board/board';
import { AppShell } from './AppShell';
import { OuterErrorBoundary, ViewErrorBoundary } from './boundaries';
import { api } from '../ipc/ipc';
import { NO_REFRESH_TOAST, handleShellKey, type KeyActions } from './keyboard';
import { ROUTES } from './router';
import { isAppLevel, resolveViewKey } from '../ui/navigation/viewKeys';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('router table', () => {
  it('has the 35 view keys, the app-level ones needing no board', () => {
    expect(Object.keys(ROUTES)).toHaveLength(35);
    expect(Object.keys(ROUTES).filter(isAppLevel).sort()).toEqual(
      [
        'home',
        'audit',
        'notes',
        'portfolio',
        'announcements',
        'tasks',
        'tasksdone',
        'mywork',
        'mycalendar',
        'forum',
        'jobs',
        'friends',
        'space',
        'teamserver',
        'account',
        'teamadmin',
        'chat',
      ].sort(),
    );
  });

  it('shows the table view for an unknown key', () => {
    expect(resolveViewKey('kanban')).toBe('kanban');
    expect(resolveViewKey('no-such-view')).toBe('table');
    expect(resolveViewKey('toString')).toBe('table');
    expect(isAppLevel('no-such-view')).toBe(false);
  });
});

describe('error boundaries', () => {
  function Boom({ when }: { when: boolean }) {
    if (when) throw new Error('timeline <exploded>');
    return <p>fine</p>;
  }

  it('shows the view panel with the message as text and clears it on another view', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { rerender } = render(
      <ViewErrorBoundary viewKey="timeline">
        <Boom when />
      </ViewErrorBoundary>,
    );
    expect(screen.getByText('This view hit an error')).toBeTruthy();
    expect(screen.getByText('timeline <exploded>').tagName).toBe('PRE');
    rerender(
      <ViewErrorBoundary viewKey="table">
        <Boom when={false} />
      </ViewErrorBoundary>,
    );
    expect(screen.getByText('fine')).toBeTruthy();
  });

  it('lets the outer boundary try again', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    function Flaky() {
      if (fail) throw new Error('first time');
      return <p>recovered</p>;
    }
    render(
      <OuterErrorBoundary>
        <Flaky />
      </OuterErrorBoundary>,
    );
    expect(screen.getByText('Something went wrong')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByText('Try again'));
    expect(screen.getByText('recovered')).toBeTruthy();
  });
});

describe('keyboard rules', () => {
  function press(init: KeyboardEventInit, target: Element = document.body) {
    const actions: KeyActions = {
      toast: vi.fn(),
      focusGlobalSearch: vi.fn(),
      focusBoardSearch: vi.fn(),
      openAppearance: vi.fn(),
      undo: vi.fn(),
      redo: vi.fn(),
      toggleSidebar: vi.fn(),
      toggleShortcuts: vi.fn(),
    };
    const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    Object.defineProperty(e, 'target', { value: target });
    const taken = handleShellKey(e, actions);
    const called = Object.entries(actions)
      .filter(([, fn]) => (fn as ReturnType<typeof vi.fn>).mock.calls.length > 0)
      .map(([name]) => name);
    return { taken, prevented: e.defaultPrevented, called, actions };
  }
  const input = () => document.createElement('input');
  const editor = () => {
    const d = document.createElement('div');
    d.setAttribute('contenteditable', 'true');
    return d;
  };

  it.each<[string, KeyboardEventInit, () => Element, string[]]>([
    ['F5', { key: 'F5' }, () => document.body, ['toast']],
    ['F5 in a field', { key: 'F5' }, input, ['toast']],
    ['Ctrl+R', { key: 'r', ctrlKey: true }, () => document.body, ['toast']],
    ['Cmd+R', { key: 'R', metaKey: true }, () => document.body, ['toast']],
    ['Ctrl+K', { key: 'k', ctrlKey: true }, () => document.body, ['focusGlobalSearch']],
    ['Ctrl+F', { key: 'f', ctrlKey: true }, () => document.body, ['focusBoardSearch']],
    ['Ctrl+J', { key: 'j', ctrlKey: true }, () => document.body, ['openAppearance']],
    ['Ctrl+Z', { key: 'z', ctrlKey: true }, () => document.body, ['undo']],
    ['Ctrl+Z in a field', { key: 'z', ctrlKey: true }, input, []],
    ['Ctrl+Shift+Z', { key: 'Z', ctrlKey: true, shiftKey: true }, () => document.body, ['redo']],
    ['Ctrl+Y', { key: 'y', ctrlKey: true }, () => document.body, ['redo']],
    ['Ctrl+Y in an editor', { key: 'y', ctrlKey: true }, editor, []],
    ['Ctrl+B', { key: 'b', ctrlKey: true }, () => document.body, ['toggleSidebar']],
    ['Ctrl+B in an editor', { key: 'b', ctrlKey: true }, editor, []],
    ['?', { key: '?', shiftKey: true }, () => document.body, ['toggleShortcuts']],
    ['? in a field', { key: '?', shiftKey: true }, input, []],
    ['Ctrl+?', { key: '?', ctrlKey: true }, () => document.body, []],
    ['a plain letter', { key: 'r' }, () => document.body, []],
  ])('%s', (_name, init, target, expected) => {
    const r = press(init, target());
    expect(r.called).toEqual(expected);
    expect(r.taken).toBe(expected.length > 0);
    expect(r.prevented).toBe(expected.length > 0);
  });

  it('swallows a refresh with its toast', () => {
    const r = press({ key: 'F5' });
    expect(r.actions.toast).toHaveBeenCalledWith(NO_REFRESH_TOAST);
    expect(NO_REFRESH_TOAST).toBe('This app updates itself - no refresh needed');
  });
});

describe('application shell (preview backend)', () => {
  // Home's modules compile on first import: they are loaded once, before the first test.
  beforeAll(async () => {
    await Promise.all([import('../views/home/BulletinViews'), import('../views/home/HomeView')]);
  });

  beforeEach(() => {
    localStorage.clear();
    useBoard.setState({ view: 'home', boardId: null, bundle: null, loading: true, toast: null });
  });

  const content = () => document.querySelector('main.content') as HTMLElement;

  it('opens on Home with no boards and follows the view key', async () => {
    vi.spyOn(api, 'notesDue').mockResolvedValue([]);
    render(<AppShell />);
    // The home module loads on first use.
    await screen.findByText(/There are no projects yet/);
    expect(content().dataset.view).toBe('home');

    act(() => useBoard.getState().setView('notes'));
    // So does the notes module.
    await screen.findByRole('heading', { name: 'Notes' });
    expect(content().textContent).not.toContain('No projects yet');

    act(() => useBoard.getState().setView('kanban'));
    await waitFor(() => expect(content().textContent).toContain('No projects yet'));

    act(() => useBoard.getState().setView('no-such-view'));
    expect(content().dataset.view).toBe('table');
  });

  it('swallows F5 with its toast and toggles the shortcuts sheet on ?', async () => {
    vi.spyOn(api, 'notesDue').mockResolvedValue([]);
    render(<AppShell />);
    // The home module loads on first use.
    await screen.findByText(/There are no projects yet/);
    const f5 = new KeyboardEvent('keydown', { key: 'F5', bubbles: true, cancelable: true });
    act(() => void window.dispatchEvent(f5));
    expect(f5.defaultPrevented).toBe(true);
    expect(screen.getByRole('status').textContent).toBe(NO_REFRESH_TOAST);
    act(() => void fireEvent.keyDown(window, { key: '?' }));
    expect(screen.getByText('Keyboard Shortcuts')).toBeTruthy();
    act(() => void fireEvent.keyDown(window, { key: 'Escape' }));
    expect(screen.queryByText('Keyboard Shortcuts')).toBeNull();
  });

  it('toasts window events and the scrum conflict text', async () => {
    vi.spyOn(api, 'notesDue').mockResolvedValue([]);
    render(<AppShell />);
    // The home module loads on first use.
    await screen.findByText(/There are no projects yet/);
    act(() => void window.dispatchEvent(new CustomEvent('velora:toast', { detail: '   ' })));
    expect(screen.queryByRole('status')).toBeNull();
    act(() => void window.dispatchEvent(new CustomEvent('velora:toast', { detail: 'Saved' })));
    expect(screen.getByRole('status').textContent).toBe('Saved');
    act(
      () =>
        void window.dispatchEvent(
          new CustomEvent('velora:scrum-conflict', { detail: { by_name: 'Sam' } }),
        ),
    );
    expect(screen.getByRole('status').textContent).toBe(
      'This sprint board changed while you were editing (by Sam). Your changes were merged on top of theirs — please check the board.',
    );
  });
});

describe('reminder pop-ups', () => {
  beforeEach(() => {
    useBoard.setState({ view: 'home', boardId: null, bundle: null, loading: false, toast: null });
  });

  it('treats a missing notes command as nothing due, quietly', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(api, 'notesDue').mockRejectedValue('Command notes_due not found');
    render(<AppShell />);
    await act(async () => {});
    expect(document.querySelector('.reminder-card')).toBeNull();
    expect(warn.mock.calls.filter((c) => String(c[0]).startsWith('Reminders'))).toEqual([]);
  });

  it('shows at most four cards, each note once, and opens Notes', async () => {
    vi.useFakeTimers();
    const long = '<p>' + 'x'.repeat(200) + '</p>';
    const due = [1, 2, 3, 4, 5].map((n) => ({
      id: `n${n}`,
      title: n === 1 ? '' : `Note ${n}`,
      body: n === 1 ? long : '<b>call</b> back',
      reminder_at: Date.UTC(2025, 0, 2, 9, 5),
    }));
    const poll = vi.spyOn(api, 'notesDue').mockResolvedValue(due);
    function Probe() {
      const [n] = useState(0);
      return <i data-n={n} />;
    }
    render(
      <>
        <AppShell />
        <Probe />
      </>,
    );
    await act(async () => {});
    let cards = document.querySelectorAll('.reminder-card');
    expect(cards).toHaveLength(4);
    expect(cards[0].querySelector('.reminder-title')!.textContent!.trim()).toBe('Reminder');
    expect(cards[0].querySelector('.reminder-body')!.textContent).toBe('x'.repeat(160) + '…');
    expect(cards[1].querySelector('.reminder-body')!.textContent).toBe('call back');
    expect(cards[1].querySelector('.reminder-time')!.textContent).toBe('02-01-2025 09:05');

    await act(async () => void vi.advanceTimersByTime(5000));
    expect(poll).toHaveBeenCalledTimes(2);
    expect(document.querySelectorAll('.reminder-card')).toHaveLength(4);

    fireEvent.click(cards[0].querySelector('button')!);
    cards = document.querySelectorAll('.reminder-card');
    expect(cards[3].querySelector('.reminder-title')!.textContent!.trim()).toBe('Note 5');
    fireEvent.click(screen.getAllByText('Open Notes')[0]);
    expect(useBoard.getState().view).toBe('notes');
    expect(document.querySelectorAll('.reminder-card')).toHaveLength(3);
  });

  it('shows a repeating note again when it falls due again after being dismissed', async () => {
    vi.useFakeTimers();
    const daily = { id: 'd', title: 'Stand-up', body: '', reminder_at: 1 };
    vi.spyOn(api, 'notesDue')
      .mockResolvedValueOnce([daily])
      .mockResolvedValueOnce([])
      .mockResolvedValueOnce([daily]);
    render(<AppShell />);
    await act(async () => {});
    fireEvent.click(screen.getByText('Dismiss'));
    expect(document.querySelectorAll('.reminder-card')).toHaveLength(0);
    await act(async () => void vi.advanceTimersByTime(5000));
    expect(document.querySelectorAll('.reminder-card')).toHaveLength(0);
    await act(async () => void vi.advanceTimersByTime(5000));
    expect(document.querySelector('.reminder-title')?.textContent).toContain('Stand-up');
  });
});
