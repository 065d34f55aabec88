// Settings → Offline: where the key is kept, what is saved here, which projects are kept, the
// files saved on this computer and, for administrators, the company's offline limit.
import { useEffect, useState } from 'react';
import { confirm } from '../../ui/Dialog';
import { savePolicy } from '../../team-server/policy';
import { last_synced_text } from '../offline/offlineTexts';
import {
  clear_offline_files,
  drop_offline_file,
  FILES_LIMIT_BYTES,
  is_admin_user,
  is_offline,
  is_signed_in,
  last_server_read,
  last_sync_stats,
  offline_board_summary,
  offline_days_limit,
  offline_file_entries,
  offline_key_status,
  offline_queue_length,
  pin_offline_file,
  reset_offline_store,
  set_board_offline,
  stored_user,
  sync_offline_copy,
} from '../../team-server/serverTransport';

const EVENTS = [
  'velora:offline-queue',
  'velora:net-changed',
  'velora:offline-files',
  'velora:policy-changed',
];

export function size_text(bytes: number): string {
  if (bytes <= 0) return '—';
  if (bytes < 1024) return bytes + ' B';
  if (bytes < 1_048_576) return Math.round(bytes / 1024) + ' KB';
  return (bytes / 1_048_576).toFixed(1) + ' MB';
}

function key_line(status: string): { text: string; error?: boolean } | null {
  if (status === 'os') {
    const store = /Mac/.test(navigator.userAgent)
      ? 'your macOS Keychain'
      : 'Windows Credential Manager';
    return {
      text: '🔒 The encryption key is kept in ' + store + ', not alongside the saved copy.',
    };
  }
  if (status === 'local')
    return { text: "🔒 The encryption key is kept with this app's data on this computer." };
  if (status === 'locked') {
    return {
      error: true,
      text:
        "⚠ The saved copy could not be unlocked: the encryption key was not found in this computer's key store. " +
        "Saved projects can't be opened on this computer until it is fixed. While connected, the app works straight from the team server. " +
        'Use "Delete offline copy" below to start a fresh saved copy.',
    };
  }
  return {
    error: true,
    text: 'This computer cannot keep an offline copy, so the app works only while connected to the team server.',
  };
}

function useRedraw(): void {
  const [, setTick] = useState(0);
  useEffect(() => {
    const bump = () => setTick((t) => t + 1);
    for (const e of EVENTS) window.addEventListener(e, bump);
    const timer = setInterval(bump, 10_000);
    return () => {
      for (const e of EVENTS) window.removeEventListener(e, bump);
      clearInterval(timer);
    };
  }, []);
}

export function OfflineTab() {
  useRedraw();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  if (!is_signed_in()) {
    return (
      <section className="st-panel">
        <h2>Offline</h2>
        <p className="st-muted">
          Offline copies are used with a team server. This computer is not connected to one.
        </p>
      </section>
    );
  }
  const boards = offline_board_summary().sort((a, b) => a.name.localeCompare(b.name));
  const kept = boards.filter((b) => b.keep);
  const stats = last_sync_stats();
  const at = last_server_read();
  const key = key_line(offline_key_status());
  const offline = is_offline();

  const run = async (work: () => Promise<unknown>) => {
    setError('');
    try {
      await work();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  };
  const sync = () => {
    setBusy(true);
    void run(sync_offline_copy).finally(() => setBusy(false));
  };
  const keepAll = (keep: boolean) =>
    void run(async () => {
      const refused: string[] = [];
      for (const b of boards) {
        if (b.keep === keep) continue;
        await set_board_offline(b.id, keep).catch(() => refused.push(b.name));
      }
      if (refused.length > 0)
        throw new Error('Not switched off (changes waiting): ' + refused.join(', '));
    });
  const deleteCopy = () =>
    void run(async () => {
      const yes = await confirm('Delete the offline copy on this computer?', {
        body:
          'Any offline changes not yet sent (' +
          offline_queue_length() +
          ') are lost. Projects download again next time you are connected.',
        confirmText: 'Delete offline copy',
        danger: true,
      });
      if (yes) await reset_offline_store();
    });

  return (
    <section className="st-panel">
      <h2>Offline</h2>
      <p className="st-muted">
        Projects switched on here are kept on this computer, encrypted, so the app opens and works
        without the team server. Only projects that changed are downloaded again.
      </p>
      {key ? (
        <p
          className={key.error ? 'st-banner st-error' : 'st-muted'}
          role={key.error ? 'alert' : undefined}
        >
          {key.text}
        </p>
      ) : null}
      <div className="off-figures">
        <Figure value={kept.length + ' of ' + boards.length} label="projects kept offline" />
        <Figure
          value={size_text(kept.reduce((n, b) => n + b.bytes, 0))}
          label="space used on this computer"
        />
        <Figure
          value={last_synced_text(at) ?? 'Never'}
          label={offline ? 'last synced (offline now)' : 'last synced'}
        />
        <Figure value={String(offline_queue_length())} label="changes waiting to send" />
      </div>
      {stats ? (
        <p className="st-muted">
          {'Last check: ' +
            stats.checked +
            ' projects checked, ' +
            stats.changed +
            ' downloaded again (' +
            size_text(stats.bytes) +
            ')' +
            (stats.removed > 0 ? ', ' + stats.removed + ' removed (access lost)' : '') +
            '.'}
        </p>
      ) : null}
      <div className="st-row">
        <button type="button" className="btn btn-primary" disabled={busy || offline} onClick={sync}>
          {busy ? 'Syncing…' : 'Sync now'}
        </button>
        <button type="button" className="btn" onClick={() => keepAll(true)}>
          Keep all offline
        </button>
        <button type="button" className="btn" onClick={() => keepAll(false)}>
          Keep none
        </button>
        <button type="button" className="btn btn-danger" onClick={deleteCopy}>
          Delete offline copy
        </button>
      </div>
      {error ? (
        <p className="st-banner st-error" role="alert">
          {error}
        </p>
      ) : null}
      {boards.length === 0 ? (
        <p className="st-muted">
          Nothing saved yet. Projects appear here after the first sync while connected.
        </p>
      ) : (
        <table className="off-table">
          <thead>
            <tr>
              <th>Project</th>
              <th>Size</th>
              <th>Status</th>
              <th>Keep</th>
            </tr>
          </thead>
          <tbody>
            {boards.map((b) => (
              <tr key={b.id}>
                <td>{b.name}</td>
                <td>{b.keep ? size_text(b.bytes) : '—'}</td>
                <td>
                  {!b.keep
                    ? 'Online only'
                    : b.waiting > 0
                      ? b.waiting + ' waiting'
                      : b.bytes > 0
                        ? 'Saved'
                        : 'Downloading…'}
                </td>
                <td>
                  <input
                    type="checkbox"
                    aria-label={'Keep ' + b.name + ' offline'}
                    checked={b.keep}
                    onChange={(e) => void run(() => set_board_offline(b.id, e.target.checked))}
                  />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <OfflineFiles run={run} />
      {is_admin_user(stored_user()) ? <CompanyLimit /> : null}
    </section>
  );
}

function Figure({ value, label }: { value: string; label: string }) {
  return (
    <div className="off-figure">
      <b>{value}</b>
      <span className="st-muted">{label}</span>
    </div>
  );
}

function OfflineFiles({ run }: { run: (work: () => Promise<unknown>) => Promise<void> }) {
  const files = offline_file_entries().sort(
    (a, b) => Number(b.pin) - Number(a.pin) || b.used - a.used,
  );
  const loose = files.filter((f) => !f.pin);
  const looseBytes = loose.reduce((n, f) => n + f.size, 0);
  const removeAll = () =>
    void run(async () => {
      const yes = await confirm('Remove every saved file from this computer?', {
        body: 'Including ones you chose to keep offline. They stay on the team server and download again when you open them.',
        confirmText: 'Remove all files',
        danger: true,
      });
      if (yes) await clear_offline_files(true);
    });
  return (
    <>
      <h3>Files on this computer</h3>
      <p className="st-muted">
        Files you open are saved here so they open instantly and also work offline. Files marked{' '}
        <b>Keep</b> stay until you remove them; others are cleared automatically, oldest first, once
        they pass {size_text(FILES_LIMIT_BYTES)} (those files use {size_text(looseBytes)} now). Use{' '}
        <b>Keep offline</b> in a project&apos;s Files view to download files before you go offline.
      </p>
      <div className="off-figures">
        <Figure value={String(files.length - loose.length)} label="kept offline" />
        <Figure value={String(loose.length)} label="saved after opening" />
        <Figure
          value={size_text(files.reduce((n, f) => n + f.size, 0))}
          label="space used by files"
        />
      </div>
      {files.length > 0 ? (
        <table className="off-table">
          <thead>
            <tr>
              <th>File</th>
              <th>Size</th>
              <th>Project</th>
              <th>Keep</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {files.map((f) => (
              <tr key={f.id}>
                <td>{f.name}</td>
                <td>{size_text(f.size)}</td>
                <td>{f.board ?? '—'}</td>
                <td>
                  <input
                    type="checkbox"
                    aria-label={'Keep ' + f.name}
                    checked={f.pin}
                    onChange={(e) => void run(() => pin_offline_file(f.id, e.target.checked))}
                  />
                </td>
                <td>
                  <button
                    type="button"
                    className="btn"
                    title="Remove from this computer"
                    onClick={() => void run(() => drop_offline_file(f.id))}
                  >
                    ×
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : null}
      <div className="st-row">
        <button
          type="button"
          className="btn"
          onClick={() => void run(() => clear_offline_files(false))}
        >
          {'Remove files not kept (' + loose.length + ')'}
        </button>
        <button type="button" className="btn" onClick={removeAll}>
          Remove all files
        </button>
      </div>
    </>
  );
}

function CompanyLimit() {
  const [days, setDays] = useState(String(offline_days_limit()));
  const [message, setMessage] = useState('');
  const save = async () => {
    const n = Math.round(Number(days));
    if (!(n >= 1 && n <= 90)) {
      setMessage('Enter a number of days from 1 to 90.');
      return;
    }
    try {
      await savePolicy({ offline_days: n });
      setMessage('');
    } catch (e) {
      setMessage(e instanceof Error && e.message ? e.message : 'Could not save.');
    }
  };
  return (
    <>
      <h3>
        Company offline limit <span className="st-muted">Admins only</span>
      </h3>
      <p className="st-muted">
        How long any computer may work offline before it must reconnect. After that the app shows
        the Reconnect required screen until it reaches the team server again; nothing is deleted.
      </p>
      <div className="st-row">
        <label>
          Allow up to{' '}
          <input
            className="st-input off-days"
            type="number"
            min={1}
            max={90}
            value={days}
            onChange={(e) => setDays(e.target.value)}
          />{' '}
          days
        </label>
        <button type="button" className="btn" onClick={() => void save()}>
          Save
        </button>
      </div>
      {message ? (
        <p className="st-banner st-error" role="alert">
          {message}
        </p>
      ) : null}
    </>
  );
}
