// Backups & retention: the server's own backups (list, back up now, download), their schedule
// and how long deleted data is kept. Saves go straight to the policy route, not its cache.
import { useCallback, useEffect, useRef, useState } from 'react';
import { download_server_backup } from '../../team-server/downloads';
import { server_request } from '../../team-server/serverRequest';
import { Field } from '../../ui/Field';
import { when } from '../account/DevicesTab';
import {
  clamp_time,
  last_good,
  contents_text,
  normalise_backups,
  size_text,
  time_text,
  toggle_day,
  tz_offset_min,
  whole_at_least_zero,
  type BackupList,
  type ServerBackup,
} from './backupRules';
import { message_of } from '../teamserver/formParts';
import type { TabProps } from './tabProps';

type Policy = Record<string, unknown>;

const DAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
const SAVED_MS = 2500;

const number_of = (p: Policy, key: string, fallback = 0) =>
  typeof p[key] === 'number' ? (p[key] as number) : fallback;
const days_of = (p: Policy) => (typeof p.backup_days === 'string' ? p.backup_days : '1234567');

interface SaveProps {
  policy: Policy;
  canEdit: boolean;
  save: (changes: Policy) => Promise<boolean>;
}

/** A whole-number policy field, saved when it loses focus and only when it changed. */
function PolicyNumber({
  name,
  label,
  hint,
  policy,
  canEdit,
  save,
}: SaveProps & { name: string; label: string; hint: string }) {
  const stored = number_of(policy, name);
  // What is typed while the field is being edited; the stored value otherwise.
  const [draft, setDraft] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  async function leave() {
    if (draft === null) return;
    const n = whole_at_least_zero(draft);
    setDraft(null);
    if (n === stored) return;
    if (await save({ [name]: n })) {
      setSaved(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setSaved(false), SAVED_MS);
    }
  }
  return (
    <Field
      label={label}
      type="number"
      min={0}
      step={1}
      value={draft ?? String(stored)}
      disabled={!canEdit}
      onValue={setDraft}
      onBlur={() => void leave()}
      hint={
        <>
          {hint}
          {saved && ' · saved'}
        </>
      }
    />
  );
}

function BackupTable({
  list,
  onDownload,
}: {
  list: ServerBackup[];
  onDownload: (b: ServerBackup) => void;
}) {
  if (list.length === 0) return <p className="ui-dim">Nothing recorded yet.</p>;
  return (
    <table className="admin-table">
      <thead>
        <tr>
          <th>Started</th>
          <th>Kind</th>
          <th>Status</th>
          <th>Size</th>
          <th>Contents</th>
          <th />
        </tr>
      </thead>
      <tbody>
        {list.map((b) => {
          const ok = b.status === 'ok';
          return (
            <tr key={b.id} data-backup={b.id}>
              <td>{when(b.started_at)}</td>
              <td>{b.kind === 'manual' ? 'Manual' : 'Scheduled'}</td>
              <td>
                {ok ? (
                  <span className="ui-pill ok">OK</span>
                ) : (
                  <span className="ui-pill">{b.error ? 'Failed' : b.status}</span>
                )}
                {!ok && b.error && <span className="ui-dim">{b.error}</span>}
              </td>
              <td>{size_text(b.bytes)}</td>
              <td>{ok ? contents_text(b.boards, b.items, ' · ') : '—'}</td>
              <td>
                {ok && (
                  <button type="button" className="btn" onClick={() => onDownload(b)}>
                    Download
                  </button>
                )}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function Schedule({ policy, canEdit, save, nextRun }: SaveProps & { nextRun: number | null }) {
  const hour = number_of(policy, 'backup_hour', 2);
  const minute = number_of(policy, 'backup_minute', 0);
  const [timeDraft, setTimeDraft] = useState<string | null>(null);
  const mode = policy.backup_mode === 'interval' ? 'interval' : 'daily';
  const days = days_of(policy);
  const [dayError, setDayError] = useState('');

  function leaveTime() {
    if (timeDraft === null) return;
    const t = clamp_time(timeDraft);
    setTimeDraft(null);
    if (t.hour === hour && t.minute === minute) return;
    void save({
      backup_hour: t.hour,
      backup_minute: t.minute,
      backup_tz_offset_min: tz_offset_min(),
    });
  }
  function toggle(digit: string) {
    const next = toggle_day(days, digit);
    if (next === null) {
      setDayError('Choose at least one day, or turn scheduled backups off.');
      return;
    }
    setDayError('');
    void save({ backup_days: next });
  }

  return (
    <div className="ui-card ui-card-pad ui-form admin-narrow">
      <h3>Schedule</h3>
      <p className="ui-dim">
        This runs inside the server process, so nothing has to be open on anyone's desktop — only
        the machine hosting the server needs to be switched on at the time you choose.
      </p>
      <label className="admin-radio">
        <input
          type="checkbox"
          checked={policy.backup_enabled === true}
          disabled={!canEdit}
          onChange={(e) => void save({ backup_enabled: e.target.checked })}
        />
        <span>Run backups automatically</span>
      </label>
      <div className="ui-label">
        <span>When</span>
        {(
          [
            ['daily', 'On chosen days, at a set time'],
            ['interval', 'Every so many hours'],
          ] as const
        ).map(([value, label]) => (
          <label key={value} className="admin-radio">
            <input
              type="radio"
              name="backup_mode"
              checked={mode === value}
              disabled={!canEdit}
              onChange={() => void save({ backup_mode: value })}
            />
            <span>{label}</span>
          </label>
        ))}
        <span className="ui-hint">
          A fixed interval drifts: restart at 16:40 and that is when it runs for ever after.
        </span>
      </div>
      {mode === 'daily' ? (
        <>
          <Field
            label="Time"
            inputMode="numeric"
            placeholder="02:00"
            value={timeDraft ?? time_text(hour, minute)}
            disabled={!canEdit}
            onValue={setTimeDraft}
            onBlur={leaveTime}
            hint="Your clock, not the server's."
          />
          <div className="ui-label">
            <span>Days</span>
            <div className="ui-seg admin-days">
              {DAYS.map((label, i) => {
                const digit = String(i + 1);
                const on = days.includes(digit);
                return (
                  <button
                    key={digit}
                    type="button"
                    aria-pressed={on}
                    disabled={!canEdit}
                    className={on ? 'ui-seg-btn on' : 'ui-seg-btn'}
                    onClick={() => toggle(digit)}
                  >
                    {label}
                  </button>
                );
              })}
            </div>
            {dayError && (
              <span className="ui-note ui-note-error" role="alert">
                {dayError}
              </span>
            )}
            <span className="ui-hint">
              {nextRun !== null
                ? 'Next run ' + when(nextRun) + '.'
                : 'No run scheduled — check the days and that backups are on.'}
            </span>
          </div>
        </>
      ) : (
        <PolicyNumber
          name="backup_interval_hours"
          label="Every (hours)"
          hint="Measured from the last successful backup."
          policy={policy}
          canEdit={canEdit}
          save={save}
        />
      )}
      <PolicyNumber
        name="backup_retention_days"
        label="Keep for (days)"
        hint="Older backups are pruned after this."
        policy={policy}
        canEdit={canEdit}
        save={save}
      />
      <PolicyNumber
        name="backup_keep_min"
        label="Always keep at least"
        hint="A floor, so a long quiet period cannot prune you down to nothing."
        policy={policy}
        canEdit={canEdit}
        save={save}
      />
    </div>
  );
}

function Retention(props: SaveProps) {
  const fields = [
    [
      'recycle_bin_days',
      'Recycle bin (days)',
      'Deleted items are destroyed permanently after this.',
    ],
    ['audit_retention_days', 'Activity log (days)', 'Administrative history is pruned after this.'],
    ['chat_retention_days', 'Chat messages (days)', '0 keeps messages indefinitely.'],
  ] as const;
  return (
    <div className="ui-card ui-card-pad ui-form admin-narrow">
      <h3>Retention</h3>
      <p className="ui-dim">
        How long this server keeps data that has been deleted or superseded. Set these to match your
        own retention schedule — an assessor will ask for the number and for evidence it is enforced
        rather than intended.
      </p>
      {fields.map(([name, label, hint]) => (
        <PolicyNumber key={name} name={name} label={label} hint={hint} {...props} />
      ))}
      <p className="ui-hint">
        Erasure here cannot reach copies made elsewhere — exports, downloaded backups, or anything a
        person saved to their own machine. Those have to be handled separately, and saying so is
        part of the answer.
      </p>
    </div>
  );
}

export function BackupsTab({ setError, setBusy }: TabProps) {
  const [list, setList] = useState<BackupList | null>(null);
  const [policy, setPolicy] = useState<Policy | null>(null);

  const loadList = useCallback(
    () =>
      server_request('GET', '/api/admin/backups').then(
        (raw) => setList(normalise_backups(raw)),
        () => setError('Could not load the backup list.'),
      ),
    [setError],
  );
  useEffect(() => {
    void loadList();
    server_request<Policy>('GET', '/api/policy').then(
      (p) => setPolicy(p && typeof p === 'object' ? p : {}),
      () => setError('Could not load the retention settings.'),
    );
  }, [loadList, setError]);

  const save = useCallback(
    async (changes: Policy) => {
      try {
        const reply = await server_request<Policy>('PATCH', '/api/admin/policy', changes);
        if (reply && typeof reply === 'object') setPolicy(reply);
        void loadList(); // the next run follows the schedule
        return true;
      } catch (e) {
        setError(message_of(e, 'That setting was not accepted.'));
        return false;
      }
    },
    [loadList, setError],
  );

  async function backUpNow() {
    setBusy(true);
    try {
      await server_request('POST', '/api/admin/backups/run', {});
    } catch {
      setError('The backup did not start.');
    } finally {
      setBusy(false);
    }
    void loadList();
  }
  async function download(b: ServerBackup) {
    try {
      await download_server_backup(b.id, 'velora-backup-' + b.id + '.json');
    } catch (e) {
      setError(message_of(e, 'Could not download that backup.'));
    }
  }

  const canEdit = policy?.can_edit === true;
  const good = list ? last_good(list.backups) : null;
  return (
    <>
      {policy && !canEdit && (
        <p className="ui-note ui-note-info">These are set by an administrator.</p>
      )}
      <div className="ui-card ui-card-pad">
        <div className="ui-toolbar admin-card-head">
          <h3>Backups</h3>
          <button
            type="button"
            className="btn btn-primary"
            disabled={!canEdit}
            onClick={() => void backUpNow()}
          >
            Back up now
          </button>
        </div>
        <p className="ui-dim">
          Snapshots of the server database, written to <code>{list?.directory || '—'}</code> on the
          server itself. A backup that has never been restored is a hypothesis: download one and
          open it before you rely on this.
        </p>
        {list &&
          (good ? (
            <p>
              Last good backup <b>{when(good.started_at)}</b> — {size_text(good.bytes)},{' '}
              {contents_text(good.boards, good.items)}.
            </p>
          ) : (
            <p className="ui-note ui-note-warn">
              No successful backup has been recorded on this server yet.
            </p>
          ))}
        {list ? (
          <BackupTable list={list.backups} onDownload={(b) => void download(b)} />
        ) : (
          <p className="ui-dim">Loading…</p>
        )}
        {good?.sha256 && (
          <p className="ui-hint">
            Latest checksum <code>{good.sha256.slice(0, 16)}…</code> — compare after copying a
            backup off the server.
          </p>
        )}
      </div>
      {policy && (
        <>
          <Schedule
            policy={policy}
            canEdit={canEdit}
            save={save}
            nextRun={list?.next_run_at ?? null}
          />
          <Retention policy={policy} canEdit={canEdit} save={save} />
        </>
      )}
    </>
  );
}
