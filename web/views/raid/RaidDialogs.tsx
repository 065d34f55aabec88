// The RAID entry form and the update trail, each a modal over the log.
import { useEffect, useState, type ReactNode } from 'react';
import { useBoard } from '../../board/board';
import { api, errorText } from '../../ipc/ipc';
import { confirm } from '../../ui/Dialog';
import { plainTextOf } from '../../board/richText';
import { RichText } from '../common/RichText';
import {
  RAID_KINDS,
  RAID_STATUSES,
  band,
  capitalise,
  dayToMs,
  msToDay,
  updateLabel,
  type RaidEntry,
  type RaidUpdate,
} from './logic';
import { DialogFrame } from '../../ui/DialogFrame';

const say = (t: string) => useBoard.getState().say(t);

function Modal(props: {
  title: ReactNode;
  label: string;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <DialogFrame
      backdropClassName="dlg-backdrop rec-backdrop"
      className="rec-dialog"
      label={props.label}
      title={props.title}
      onClose={props.onClose}
    >
      {props.children}
    </DialogFrame>
  );
}

export { Modal as RecordsModal };

export function RaidForm(props: {
  entry: Partial<RaidEntry>;
  onClose: () => void;
  onSave: (fields: Record<string, unknown>) => Promise<void>;
}) {
  const [e, setE] = useState<Partial<RaidEntry>>(props.entry);
  const isNew = !props.entry.id;
  const set = (p: Partial<RaidEntry>) => setE((x) => ({ ...x, ...p }));
  const impact = e.impact ?? 3;
  const likelihood = e.likelihood ?? 3;
  const b = band(impact * likelihood);

  const save = async () => {
    const title = (e.title ?? '').trim();
    if (!title) return say('Give it a title first');
    const fields: Record<string, unknown> = {
      kind: e.kind || 'risk',
      title,
      description: e.description ?? '',
      owner: e.owner ?? '',
      impact,
      likelihood,
      status: e.status || 'open',
      mitigation: e.mitigation ?? '',
      due: e.due ?? null,
    };
    if (e.id) fields.id = e.id;
    await props.onSave(fields);
  };

  return (
    <Modal
      title={isNew ? 'New log entry' : 'Edit log entry'}
      label={isNew ? 'New log entry' : 'Edit log entry'}
      onClose={props.onClose}
    >
      <form
        className="rec-form"
        onSubmit={(ev) => {
          ev.preventDefault();
          void save();
        }}
      >
        <div className="rec-row">
          <label className="dlg-field">
            <span className="dlg-label">Type</span>
            <select value={e.kind ?? 'risk'} onChange={(ev) => set({ kind: ev.target.value })}>
              {RAID_KINDS.map((k) => (
                <option key={k.key} value={k.key}>
                  {k.singular}
                </option>
              ))}
            </select>
          </label>
          <label className="dlg-field">
            <span className="dlg-label">Status</span>
            <select value={e.status ?? 'open'} onChange={(ev) => set({ status: ev.target.value })}>
              {RAID_STATUSES.map((s) => (
                <option key={s} value={s}>
                  {capitalise(s)}
                </option>
              ))}
            </select>
          </label>
        </div>
        <label className="dlg-field">
          <span className="dlg-label">Title</span>
          <input
            autoFocus
            placeholder="What could go wrong, or what is true?"
            value={e.title ?? ''}
            onChange={(ev) => set({ title: ev.target.value })}
          />
        </label>
        <label className="dlg-field">
          <span className="dlg-label">Description</span>
          <textarea
            rows={2}
            value={e.description ?? ''}
            onChange={(ev) => set({ description: ev.target.value })}
          />
        </label>
        <div className="rec-row">
          <label className="dlg-field">
            <span className="dlg-label">Owner</span>
            <input
              placeholder="Who owns this?"
              value={e.owner ?? ''}
              onChange={(ev) => set({ owner: ev.target.value })}
            />
          </label>
          <label className="dlg-field">
            <span className="dlg-label">Review / due date</span>
            <input
              type="date"
              value={msToDay(e.due)}
              onChange={(ev) => set({ due: dayToMs(ev.target.value) })}
            />
          </label>
        </div>
        <div className="rec-row">
          <label className="dlg-field">
            <span className="dlg-label">Impact {impact}/5</span>
            <input
              type="range"
              min={1}
              max={5}
              value={impact}
              onChange={(ev) => set({ impact: Number(ev.target.value) })}
            />
          </label>
          <label className="dlg-field">
            <span className="dlg-label">Likelihood {likelihood}/5</span>
            <input
              type="range"
              min={1}
              max={5}
              value={likelihood}
              onChange={(ev) => set({ likelihood: Number(ev.target.value) })}
            />
          </label>
        </div>
        <div className="raid-sevline">
          Severity{' '}
          <span className={`raid-band band-${b.cls}`}>
            {b.label} · {impact * likelihood}
          </span>{' '}
          <span className="raid-small">(impact × likelihood)</span>
        </div>
        <label className="dlg-field">
          <span className="dlg-label">Mitigation / response</span>
          <textarea
            rows={2}
            placeholder="What are we doing about it?"
            value={e.mitigation ?? ''}
            onChange={(ev) => set({ mitigation: ev.target.value })}
          />
        </label>
        <div className="dlg-actions">
          <button type="button" className="btn" onClick={props.onClose}>
            Cancel
          </button>
          <button type="submit" className="btn btn-primary">
            {isNew ? 'Add to log' : 'Save'}
          </button>
        </div>
      </form>
    </Modal>
  );
}

const stamp = (ms: number) =>
  new Date(ms).toLocaleString('en-GB', {
    day: 'numeric',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });

export function RaidTrail(props: {
  entry: RaidEntry;
  onChanged: () => Promise<void>;
  onClose: () => void;
}) {
  const { entry } = props;
  const [rows, setRows] = useState<RaidUpdate[]>([]);
  const [loading, setLoading] = useState(true);
  const [text, setText] = useState('');
  const [moveTo, setMoveTo] = useState('');

  const loadTrail = async () => {
    try {
      const v = await api.listRaidUpdates(entry.id);
      setRows(Array.isArray(v) ? (v as RaidUpdate[]) : []);
    } catch (e) {
      say(errorText(e));
    }
    setLoading(false);
  };

  useEffect(() => {
    const t = setTimeout(() => void loadTrail(), 0);
    return () => clearTimeout(t);
    // the trail belongs to one entry for the dialog's life
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [entry.id]);

  const post = async () => {
    const body = text.trim();
    if (!body) return say('Write the update first');
    try {
      await api.addRaidUpdate(entry.id, body, moveTo ? { status: moveTo } : undefined);
      setText('');
      setMoveTo('');
      await loadTrail();
      await props.onChanged();
      say('Update posted');
    } catch (e) {
      say(errorText(e));
    }
  };

  const removeRow = async (r: RaidUpdate) => {
    const ok = await confirm('Delete this update?', {
      body: 'The note is removed from the trail. It cannot be undone from here.',
      confirmText: 'Delete',
      danger: true,
    });
    if (!ok) return;
    try {
      await api.deleteRaidUpdate(r.id);
      await loadTrail();
      await props.onChanged();
    } catch (e) {
      say(errorText(e));
    }
  };

  return (
    <Modal
      label="Update trail"
      title={
        <>
          <span className="raid-chip">{entry.kind}</span> {plainTextOf(entry.title)}
        </>
      }
      onClose={props.onClose}
    >
      <div className="rec-form">
        <label className="dlg-field">
          <span className="dlg-label">Post an update</span>
          <textarea
            autoFocus
            rows={3}
            placeholder="What has changed since the last review?"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
        </label>
        <div className="rec-row rec-row-end">
          <label className="dlg-field">
            <span className="dlg-label">Also move status to</span>
            <select value={moveTo} onChange={(e) => setMoveTo(e.target.value)}>
              <option value="">leave as “{entry.status}”</option>
              {RAID_STATUSES.filter((s) => s !== entry.status).map((s) => (
                <option key={s} value={s}>
                  {s}
                </option>
              ))}
            </select>
          </label>
          <button
            type="button"
            className="btn btn-primary"
            disabled={!text.trim()}
            onClick={() => void post()}
          >
            Post update
          </button>
        </div>
        <h3 className="raid-history">
          History{' '}
          <span className="raid-small">
            {rows.length} {rows.length === 1 ? 'entry' : 'entries'}
          </span>
        </h3>
        {loading ? (
          <div className="raid-small">Loading history…</div>
        ) : rows.length === 0 ? (
          <div className="raid-small">
            Nothing recorded yet. Posting an update, or editing the mitigation, files a dated entry
            here — the previous wording is always kept.
          </div>
        ) : (
          <ol className="ui-list raid-trail">
            {rows.map((r) => (
              <li key={r.id} className={`raid-trail-row kind-${r.kind}`}>
                <div className="raid-trail-head">
                  <span className="raid-chip">{updateLabel(r.kind)}</span>
                  <span className="raid-small">{stamp(r.created_at)}</span>
                  {r.author ? <span className="raid-small">{r.author}</span> : null}
                  <span className="grow" />
                  <button type="button" className="btn btn-sm" onClick={() => void removeRow(r)}>
                    Remove
                  </button>
                </div>
                <RichText className="raid-trail-body" text={r.body} />
                {r.prev ? (
                  <div className="raid-prev">
                    <span className="raid-small">Previously</span> <RichText text={r.prev} />
                  </div>
                ) : null}
              </li>
            ))}
          </ol>
        )}
        <div className="dlg-actions">
          <button type="button" className="btn" onClick={props.onClose}>
            Close
          </button>
        </div>
      </div>
    </Modal>
  );
}
