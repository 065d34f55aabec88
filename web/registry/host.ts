// The registry's own reach into the host: commands, the link opener and the cached board loader.
// Each is injectable so the command client and tests can stand in for the host.

import type { BoardBundle } from '../board/types';
import { isOpenable } from './cellLogic';

interface HostLike {
  kind?: 'desktop' | 'serve';
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  opener?: { openUrl(url: string): Promise<void> };
  dialog?: {
    open(opts: { multiple?: boolean; title?: string }): Promise<string | string[] | null>;
  };
}

export function host(): HostLike | undefined {
  return (globalThis as { __VELORA_HOST__?: HostLike }).__VELORA_HOST__;
}

export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

let invoker: Invoke = (cmd, args) => {
  const h = host();
  return h ? h.invoke(cmd, args) : Promise.reject('Not available outside the app');
};

/** Points the registry's commands at the command client. */
export function setRegistryInvoke(fn: Invoke): void {
  invoker = fn;
}

export function invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
  return invoker(cmd, args);
}

/** The error of a command as its text. */
export function errorSentence(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  const m = (e as { message?: unknown } | null)?.message;
  return typeof m === 'string' ? m : String(e);
}

/** The backend's own sentence when it has no command of that name, else null (an empty call
 *  is refused at its arguments by a command that exists, so it runs nothing). */
export async function missingCommand(name: string): Promise<string | null> {
  try {
    await invoker(name, {});
  } catch (e) {
    const text = errorSentence(e);
    if (text === `Command ${name} not found`) return text;
  }
  return null;
}

// ---- boards loaded for mirror sources, cached for the life of the page

export type BoardLoader = (boardId: string) => Promise<BoardBundle>;

let boardLoader: BoardLoader = (boardId) =>
  invoke('get_board', { boardId }) as Promise<BoardBundle>;
const boardCache = new Map<string, Promise<BoardBundle>>();

export function setBoardLoader(loader: BoardLoader): void {
  boardLoader = loader;
}

export function loadBoardCached(boardId: string): Promise<BoardBundle> {
  let pending = boardCache.get(boardId);
  if (!pending) {
    pending = boardLoader(boardId);
    boardCache.set(boardId, pending);
    // A failed load is not kept, so a later pick can try again.
    pending.catch(() => boardCache.delete(boardId));
  }
  return pending;
}

export function clearBoardCache(): void {
  boardCache.clear();
}

// ---- opening links

let lastOpened = { url: '', at: -Infinity };

/**
 * Opens a web, mail or phone address through the desktop shell, else in a new tab. Any other
 * scheme is refused, and a second request for the same address within 900 ms is ignored.
 */
export async function openExternal(url: string, now = Date.now()): Promise<boolean> {
  if (!isOpenable(url)) return false;
  if (url === lastOpened.url && now - lastOpened.at < 900) return false;
  lastOpened = { url, at: now };
  const opener = host()?.opener;
  if (opener) {
    try {
      await opener.openUrl(url);
      return true;
    } catch {
      // fall through to the browser
    }
  }
  try {
    globalThis.open?.(url, '_blank', 'noopener,noreferrer');
  } catch {
    // opening never raises
  }
  return true;
}

/** The native multi-file picker; empty outside the desktop host. */
export async function pickFiles(): Promise<string[]> {
  const h = host();
  if (!h?.dialog) {
    console.log('Attachments need the desktop app.');
    return [];
  }
  const chosen = await h.dialog.open({ multiple: true });
  if (chosen === null) return [];
  return Array.isArray(chosen) ? chosen : [chosen];
}
