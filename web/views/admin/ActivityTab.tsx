// Activity: the administrative actions the team server recorded, with a CSV export.
import { useEffect, useState } from 'react';
import { server_request } from '../../team-server/serverRequest';
import { when } from '../account/DevicesTab';
import { download_csv, file_time } from './csvExport';
import type { TabProps } from './tabProps';
import { activitySentence, actorText, type AuditEvent } from './activityWords';

function normalise(raw: unknown): AuditEvent[] {
  const list = (raw as { events?: unknown })?.events;
  if (!Array.isArray(list)) return [];
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return list.map((e) => ({
    ts: typeof e?.ts === 'number' ? e.ts : null,
    action: text(e?.action),
    target: text(e?.target),
    detail: text(e?.detail),
    actor: text(e?.actor),
  }));
}

export function ActivityTab({ setError }: TabProps) {
  const [events, setEvents] = useState<AuditEvent[] | null>(null);
  useEffect(() => {
    server_request('GET', '/api/admin/audit').then(
      (raw) => setEvents(normalise(raw)),
      () => setError('Could not load the activity log.'),
    );
  }, [setError]);

  const list = events ?? [];
  return (
    <div className="ui-card ui-card-pad">
      <div className="ui-toolbar">
        <h3>Activity</h3>
        <button
          type="button"
          className="btn"
          disabled={list.length === 0}
          onClick={() =>
            download_csv('activity-log', [
              ['When', 'Timestamp', 'By', 'Action', 'Target', 'Detail'],
              ...list.map((e) => [file_time(e.ts), e.ts, e.actor, e.action, e.target, e.detail]),
            ])
          }
        >
          Export CSV
        </button>
      </div>
      <p className="ui-dim">
        Administrative actions on this server. Board edits are tracked separately in each board's
        own history. Export is the first thing an auditor asks for, so it is one click rather than a
        support request.
      </p>
      {events !== null && list.length === 0 ? (
        <p className="ui-dim">Nothing recorded yet.</p>
      ) : (
        <table className="admin-table">
          <thead>
            <tr>
              <th>When</th>
              <th>By</th>
              <th>What</th>
            </tr>
          </thead>
          <tbody>
            {list.map((e, i) => (
              <tr key={i}>
                <td>{when(e.ts)}</td>
                <td>{actorText(e.actor)}</td>
                <td title={e.action}>{activitySentence(e)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
