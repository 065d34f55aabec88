// The modal in which the user publishes a board as a read-only web page and manages its link.
// The link and its secret appear only here and go to the clipboard only on the user's click.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getDateFormat } from '../board/cells';
import type { Id } from '../board/types';
import { confirm } from '../ui/Dialog';
import { boardLinks, refreshLink, shareInvoke } from './shareInvoke';
import {
  randomSharePassword,
  shareCompletionArg,
  shareExpiryText,
  shareUpdatedText,
  type ShareLink,
} from './shareText';
import './share.css';
import { ModalLayer } from '../ui/ModalLayer';

export const AUTO_UPDATE_MS = 5000;
export const COPIED_MS = 1800;
export const MIN_PASSWORD = 8;

const LIFETIMES: [number, string][] = [
  [7, '7 days'],
  [30, '30 days'],
  [90, '90 days'],
  [365, '1 year'],
];

/** Why the create button waits: the length still missing from the password. */
export function needText(length: number): string {
  const more = MIN_PASSWORD - length;
  return length === 0
    ? `Type a password of at least ${MIN_PASSWORD} characters, or untick the box above.`
    : `The password needs at least ${MIN_PASSWORD} characters: ${more} more to go.`;
}

export interface ShareDialogProps {
  boardId: Id;
  boardName: string;
  onClose: () => void;
}

export function ShareDialog({ boardId, boardName, onClose }: ShareDialogProps) {
  const [links, setLinks] = useState<ShareLink[]>([]);
  const [needPassword, setNeedPassword] = useState(true);
  const [password, setPassword] = useState('');
  const [lifetime, setLifetime] = useState(30);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [copied, setCopied] = useState('');
  const [autoUpdate, setAutoUpdate] = useState(true);
  const [lastUpdate, setLastUpdate] = useState<number | null>(null);
  const open = useRef(true);
  const copyTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
      clearTimeout(copyTimer.current);
    };
  }, []);

  const load = useCallback(async () => {
    try {
      const mine = await boardLinks(boardId);
      if (open.current) setLinks(mine);
    } catch (e) {
      if (open.current) setError((e as Error).message);
    }
  }, [boardId]);

  useEffect(() => {
    boardLinks(boardId).then(
      (mine) => {
        if (open.current) setLinks(mine);
      },
      (e: Error) => {
        if (open.current) setError(e.message);
      },
    );
  }, [boardId]);

  // One user action at a time: busy on, error cleared, the call, the list again.
  const act = async (work: () => Promise<unknown>) => {
    setBusy(true);
    setError('');
    try {
      await work();
    } catch (e) {
      if (open.current) setError((e as Error).message);
    }
    await load();
    if (open.current) setBusy(false);
  };

  const create = () =>
    act(() =>
      shareInvoke('share_create', {
        args: {
          board_id: boardId,
          password: needPassword ? password : null,
          ttl_days: lifetime,
          completion: shareCompletionArg(boardId),
          date_format: getDateFormat(),
        },
      }),
    );

  const updateNow = (link: ShareLink) =>
    act(async () => {
      await refreshLink(link.token, boardId);
      if (open.current) setLastUpdate(Date.now());
    });

  const stop = async (link: ShareLink) => {
    const yes = await confirm('Stop sharing?', {
      body:
        'The link is destroyed on the server straight away. Anyone holding it will see ' +
        '"link not found". This cannot be undone.',
      confirmText: 'Stop sharing',
      danger: true,
    });
    if (yes) await act(() => shareInvoke('share_revoke', { token: link.token }));
  };

  const copy = (link: ShareLink) => {
    void navigator.clipboard?.writeText(link.url).catch(() => {});
    setCopied(link.token);
    clearTimeout(copyTimer.current);
    copyTimer.current = setTimeout(() => {
      if (open.current) setCopied('');
    }, COPIED_MS);
  };

  const linkCount = links.length;
  const tokens = links.map((l) => l.token).join(' ');
  useEffect(() => {
    if (!autoUpdate || linkCount === 0) return;
    let stopped = false;
    const t = setInterval(() => {
      if (busy) return;
      void (async () => {
        for (const token of tokens.split(' ')) {
          if (stopped) return;
          try {
            await refreshLink(token, boardId);
            if (!stopped) setLastUpdate(Date.now());
          } catch {
            // automatic updates fail quietly
          }
        }
        if (!stopped) await load();
      })();
    }, AUTO_UPDATE_MS);
    return () => {
      stopped = true;
      clearInterval(t);
    };
  }, [autoUpdate, linkCount, tokens, busy, boardId, load]);

  const fmt = getDateFormat();
  const short = needPassword && password.length < MIN_PASSWORD;

  return (
    <ModalLayer>
      <div
        className="sh-backdrop"
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) onClose();
        }}
      >
        <div
          className="sh-modal popup-surface"
          role="dialog"
          aria-modal="true"
          aria-labelledby="sh-title"
        >
          <div className="sh-head">
            <h2 id="sh-title">Share “{boardName}” as a web page</h2>
            <button type="button" className="sh-close" aria-label="Close" onClick={onClose}>
              ×
            </button>
          </div>
          <p className="sh-lead">
            Anyone with the link can <b>view</b> this table in a browser. They cannot edit it. The
            page shows the data as of the last update — The page follows your edits automatically
            while this window is open.
          </p>
          {linkCount === 0 ? (
            <div className="sh-form">
              <label className="sh-check">
                <input
                  type="checkbox"
                  checked={needPassword}
                  onChange={(e) => setNeedPassword(e.target.checked)}
                />
                <span>
                  Require a password to open the link <b>(recommended)</b>
                </span>
              </label>
              <div className="sh-pass-row">
                <input
                  className="sh-pass"
                  type="text"
                  value={password}
                  disabled={!needPassword}
                  placeholder="Type a password, or generate one"
                  spellCheck={false}
                  autoComplete="new-password"
                  aria-label="Password"
                  onChange={(e) => setPassword(e.target.value)}
                />
                <button
                  type="button"
                  className="btn"
                  disabled={!needPassword}
                  onClick={() => setPassword(randomSharePassword())}
                >
                  Random Password
                </button>
              </div>
              {short ? (
                <p className="sh-need" id="sh-need" role="status">
                  {needText(password.length)}
                </p>
              ) : null}
              {needPassword ? (
                <p className="sh-note">
                  Write this down now. It is never sent to our servers, so
                  <b> we cannot recover it</b> — if it is lost you must create a new link.
                </p>
              ) : null}
              <label className="sh-field">
                <span>Link expires after</span>
                <select value={lifetime} onChange={(e) => setLifetime(Number(e.target.value))}>
                  {LIFETIMES.map(([days, text]) => (
                    <option key={days} value={days}>
                      {text}
                    </option>
                  ))}
                </select>
              </label>
              <button
                type="button"
                className="btn btn-primary"
                disabled={busy || short}
                aria-describedby={short ? 'sh-need' : undefined}
                title={short ? needText(password.length) : undefined}
                onClick={() => void create()}
              >
                {busy ? 'Creating…' : 'Create share link'}
              </button>
            </div>
          ) : (
            links.map((link) => (
              <div className="sh-card" key={link.token} data-share-token={link.token}>
                <div className="sh-url">{link.url}</div>
                <div className="sh-meta">
                  <span className={link.has_password ? 'sh-lock' : 'sh-open'}>
                    {link.has_password ? '🔒 Password protected' : '⚠ No password'}
                  </span>
                  <span>Updated {shareUpdatedText(link.last_push)}</span>
                  <span>Expires {shareExpiryText(link, fmt)}</span>
                </div>
                <div className="sh-actions">
                  <button type="button" className="btn btn-primary" onClick={() => copy(link)}>
                    {copied === link.token ? '✓ Copied' : 'Copy link'}
                  </button>
                  <button
                    type="button"
                    className="btn"
                    disabled={busy}
                    onClick={() => void updateNow(link)}
                  >
                    Update now
                  </button>
                  <label className="sh-check sh-auto">
                    <input
                      type="checkbox"
                      checked={autoUpdate}
                      onChange={(e) => setAutoUpdate(e.target.checked)}
                    />
                    <span>Auto-update{lastUpdate !== null ? ' ✓' : ''}</span>
                  </label>
                  <span className="sh-gap" />
                  <button
                    type="button"
                    className="btn btn-danger"
                    disabled={busy}
                    onClick={() => void stop(link)}
                  >
                    Stop sharing
                  </button>
                </div>
              </div>
            ))
          )}
          {error ? (
            <p className="sh-error" role="alert">
              {error}
            </p>
          ) : null}
          <p className="sh-foot">
            People’s email addresses and file attachments are never included in a shared page. Only
            the visible table is published.
          </p>
        </div>
      </div>
    </ModalLayer>
  );
}
