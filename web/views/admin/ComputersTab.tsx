// Computers: every computer that signed in, with rename, remove (signs it out) and wipe (it
// clears itself at its next start).
import { useCallback, useEffect, useState } from 'react';
import { server_request } from '../../team-server/serverRequest';
import { confirm, prompt } from '../../ui/Dialog';
import { when } from '../account/DevicesTab';
import type { TabProps } from './tabProps';

interface Computer {
  id: string;
  device_name: string;
  fingerprint_hint: string;
  last_user: string;
  os: string;
  app_version: string;
  last_seen: number | null;
  status: string;
}

function normalise(raw: unknown): Computer[] {
  const list = (raw as { devices?: unknown })?.devices;
  if (!Array.isArray(list)) return [];
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return list.map((d) => ({
    id: String(d?.id ?? ''),
    device_name: text(d?.device_name),
    fingerprint_hint: text(d?.fingerprint_hint),
    last_user: text(d?.last_user),
    os: text(d?.os),
    app_version: text(d?.app_version),
    last_seen: typeof d?.last_seen === 'number' ? d.last_seen : null,
    status: text(d?.status),
  }));
}

export function ComputersTab({ setError, setBusy }: TabProps) {
  const [devices, setDevices] = useState<Computer[] | null>(null);
  const load = useCallback(() => {
    server_request('GET', '/api/devices').then(
      (raw) => setDevices(normalise(raw)),
      () => setError('Could not load the device list.'),
    );
  }, [setError]);
  useEffect(load, [load]);

  async function act(path: string, method: string, body: object, fallback: string) {
    setBusy(true);
    try {
      await server_request(method, path, body);
      load();
    } catch {
      setError(fallback);
    } finally {
      setBusy(false);
    }
  }
  const path = (d: Computer, tail = '') => '/api/devices/' + encodeURIComponent(d.id) + tail;

  async function rename(d: Computer) {
    const name = await prompt('Rename computer', d.device_name, {
      label: 'Name for this computer',
      confirmText: 'Rename',
    });
    if (name === null || name === undefined) return;
    await act(path(d), 'PATCH', { device_name: name.trim() }, 'Could not rename that computer.');
  }
  async function remove(d: Computer) {
    const sure = await confirm('Remove “' + (d.device_name || 'this computer') + '”?', {
      body: 'It is signed out now and has to sign in again to reach the server.',
      confirmText: 'Remove',
      danger: true,
    });
    if (sure) await act(path(d, '/revoke'), 'POST', {}, 'Could not remove that computer.');
  }
  async function wipe(d: Computer) {
    const sure = await confirm('Completely wipe “' + (d.device_name || 'this computer') + '”?', {
      body: 'It is signed out now. The next time Velora opens on it, the app clears its saved server, sign-in and settings and starts again at the company-name screen, like a new install. Work already on the server is not affected.',
      confirmText: 'Wipe computer',
      danger: true,
    });
    if (sure) await act(path(d, '/wipe'), 'POST', {}, 'Could not wipe that computer.');
  }

  if (devices === null) return <p className="ui-dim">Loading…</p>;
  const active = devices.filter((d) => d.status === 'active');
  const removed = devices.filter((d) => d.status !== 'active');
  return (
    <>
      <div className="ui-card ui-card-pad">
        <h3>Computers signed in to this server</h3>
        {active.length === 0 ? (
          <p className="ui-dim">No computers have signed in yet.</p>
        ) : (
          <table className="admin-table">
            <thead>
              <tr>
                <th>Computer</th>
                <th>Last used by</th>
                <th>System</th>
                <th>Last seen</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {active.map((d) => (
                <tr key={d.id}>
                  <td>
                    {d.device_name || 'Unnamed computer'}
                    <span className="ui-dim">{d.fingerprint_hint}</span>
                  </td>
                  <td>{d.last_user || '—'}</td>
                  <td>
                    {d.os || '—'}
                    {d.app_version && ' · v' + d.app_version}
                  </td>
                  <td>{when(d.last_seen)}</td>
                  <td>
                    <div className="admin-actions">
                      <button type="button" className="btn" onClick={() => void rename(d)}>
                        Rename
                      </button>
                      <button type="button" className="btn" onClick={() => void remove(d)}>
                        Remove
                      </button>
                      <button type="button" className="btn btn-danger" onClick={() => void wipe(d)}>
                        Wipe
                      </button>
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <div className="ui-toolbar">
          <button type="button" className="btn" onClick={load}>
            Refresh
          </button>
        </div>
      </div>
      {removed.length > 0 && (
        <div className="ui-card ui-card-pad">
          <h3>Removed computers</h3>
          <table className="admin-table">
            <thead>
              <tr>
                <th>Computer</th>
                <th>Last used by</th>
                <th>Removed</th>
              </tr>
            </thead>
            <tbody>
              {removed.map((d) => (
                <tr key={d.id}>
                  <td>
                    {d.device_name || 'Unnamed computer'}{' '}
                    <span className="ui-pill">
                      {d.status === 'wipe_pending' ? 'wipe pending' : 'removed'}
                    </span>
                  </td>
                  <td>{d.last_user || '—'}</td>
                  <td>{when(d.last_seen)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </>
  );
}
