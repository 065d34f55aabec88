// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DialogHost, useDialogQueue } from '../ui/Dialog';
import { ShareDialog } from './ShareDialog';
import type { ShareLink } from './shareText';

const calls: { name: string; args: unknown }[] = [];
let answers: Record<string, (args: unknown) => unknown> = {};

vi.mock('../ipc/ipc', async (orig) => ({
  ...(await orig<typeof import('../ipc/ipc')>()),
  backendInvoke: vi.fn(async (name: string, args: unknown) => {
    calls.push({ name, args });
    return answers[name]?.(args) ?? null;
  }),
}));

const link = (token: string, board_id = 'b1'): ShareLink => ({
  token,
  board_id,
  board_name: 'Rollout',
  url: `https://veloranexa.com/share/view.html?t=${token}#secret-${token}`,
  has_password: true,
  ttl_days: 30,
  created_at: Date.now(),
  last_push: Date.now(),
  expires_at: null,
});

const settle = () => act(async () => {});
const named = (name: string) => calls.filter((c) => c.name === name);

beforeEach(() => {
  calls.length = 0;
  answers = { share_list: () => [] };
  useDialogQueue.setState({ queue: [] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function open(onClose = () => {}) {
  render(
    <>
      <ShareDialog boardId="b1" boardName="Rollout" onClose={onClose} />
      <DialogHost />
    </>,
  );
}

describe('ShareDialog', () => {
  // A disabled button says what it waits for.
  it.each([
    ['', 'Type a password of at least 8 characters, or untick the box above.'],
    ['abc', 'The password needs at least 8 characters: 5 more to go.'],
    ['seven77', 'The password needs at least 8 characters: 1 more to go.'],
    ['eight888', null],
  ])('with the password %j the dialog says %j', async (password, reason) => {
    answers.share_list = () => [];
    open();
    await settle();
    fireEvent.change(screen.getByPlaceholderText('Type a password, or generate one'), {
      target: { value: password },
    });
    const create = screen.getByRole('button', { name: 'Create share link' }) as HTMLButtonElement;
    expect(create.disabled).toBe(reason !== null);
    const shown = document.getElementById('sh-need');
    expect(shown?.textContent ?? null).toBe(reason);
    if (reason) expect(create.getAttribute('aria-describedby')).toBe('sh-need');
  });

  it('says nothing about length once no password is required', async () => {
    answers.share_list = () => [];
    open();
    await settle();
    fireEvent.click(screen.getByRole('checkbox'));
    expect(document.getElementById('sh-need')).toBeNull();
    expect(
      (screen.getByRole('button', { name: 'Create share link' }) as HTMLButtonElement).disabled,
    ).toBe(false);
  });

  it('creates a link only once the password is long enough, or with none when not required', async () => {
    let links: ShareLink[] = [];
    answers.share_list = () => [...links, link('other', 'b2')];
    answers.share_create = () => {
      links = [link('t1')];
      return links[0];
    };
    open();
    await settle();
    const create = screen.getByRole('button', { name: 'Create share link' });
    const field = screen.getByPlaceholderText('Type a password, or generate one');
    fireEvent.change(field, { target: { value: 'seven77' } });
    expect((create as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: 'eight888' } });
    expect((create as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '90' } });
    fireEvent.click(create);
    await settle();
    expect(named('share_create')[0].args).toEqual({
      args: {
        board_id: 'b1',
        password: null,
        ttl_days: 90,
        completion: null,
        date_format: 'DD-MM-YYYY',
      },
    });
    // Only this board's link is shown, as a card in place of the form.
    expect(screen.getByText(link('t1').url)).toBeTruthy();
    expect(screen.queryByText(link('other').url)).toBeNull();
    expect(screen.queryByRole('button', { name: 'Create share link' })).toBeNull();
  });

  it('shows the command’s sentence in the error area and clears it on the next action', async () => {
    answers.share_create = () => {
      throw 'Please use a password of at least 8 characters.';
    };
    open();
    await settle();
    fireEvent.change(screen.getByPlaceholderText('Type a password, or generate one'), {
      target: { value: 'amber-brisk-cedar-delta' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Create share link' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'Please use a password of at least 8 characters.',
    );
    answers.share_create = () => null;
    fireEvent.click(screen.getByRole('button', { name: 'Create share link' }));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('copies the link on a click, and a failed stop keeps the card with the reason', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    answers.share_list = () => [link('t1')];
    answers.share_revoke = () => {
      throw 'Could not reach the share server. Check your internet connection.';
    };
    open();
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Copy link' }));
    expect(writeText).toHaveBeenCalledWith(link('t1').url);
    expect(screen.getByRole('button', { name: '✓ Copied' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Stop sharing' }));
    await settle();
    const ask = screen.getByRole('alertdialog', { name: 'Stop sharing?' });
    expect(ask.textContent).toContain('will see "link not found". This cannot be undone.');
    fireEvent.click(
      screen.getAllByRole('button', { name: 'Stop sharing' }).find((b) => ask.contains(b))!,
    );
    await settle();
    expect(named('share_revoke')[0].args).toEqual({ token: 't1' });
    expect(screen.getByText(link('t1').url)).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toContain('Could not reach the share server');
  });

  it('refreshes every link each 5 seconds while auto-update is on, quietly, and stops when closed', async () => {
    vi.useFakeTimers();
    answers.share_list = () => [link('t1'), link('t2')];
    answers.share_refresh = (a) => {
      if ((a as { token: string }).token === 't1') throw 'offline';
      return 1;
    };
    open();
    await settle();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000);
    });
    expect(named('share_refresh').map((c) => (c.args as { token: string }).token)).toEqual([
      't1',
      't2',
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getAllByText('Auto-update ✓')).toHaveLength(2);

    fireEvent.click(screen.getAllByRole('checkbox')[0]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(15000);
    });
    expect(named('share_refresh')).toHaveLength(2);
    cleanup();
  });
});
