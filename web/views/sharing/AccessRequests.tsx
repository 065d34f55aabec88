// The top bar's access pieces: the "Request edit access" chip for a project the user only
// reads, and the inbox of requests to the user's own projects.
import { useCallback, useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import {
  type AccessRequest,
  access_requests,
  answer_access_request,
  my_access_requests,
  request_edit_access,
} from '../../team-server/projectMembers';
import { current_board_role, is_read_only_role } from '../../team-server/routing/boardState';
import { is_signed_in } from '../../team-server/serverTransport';
import { DialogFrame } from '../../ui/DialogFrame';
import { type ChipState, chip_label } from './logic';
import './sharing.css';

export const INBOX_MS = 300_000;

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

export function RequestEditChip() {
  const boardId = useBoard((s) => s.boardId);
  const boardName = useBoard((s) => s.bundle?.board.name ?? '');
  // Read again whenever a bundle arrives: the role comes with it.
  const bundle = useBoard((s) => s.bundle);
  const role = bundle ? current_board_role() : '';
  const [state, setState] = useState<{ board: string | null; chip: ChipState }>({
    board: null,
    chip: 'idle',
  });
  const [open, setOpen] = useState(false);
  const chip = state.board === boardId ? state.chip : 'idle';
  const shown = is_signed_in() && !!boardId && is_read_only_role(role);

  useEffect(() => {
    if (!shown || !boardId) return;
    let live = true;
    my_access_requests().then(
      (list) => {
        if (!live) return;
        const pending = list.some((r) => r.board_id === boardId && r.status === 'open');
        setState({ board: boardId, chip: pending ? 'pending' : 'idle' });
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [boardId, shown]);

  if (!shown || !boardId) return null;
  const done = chip !== 'idle';
  return (
    <>
      <button
        type="button"
        className="ui-chip share-chip"
        disabled={done}
        title={
          done
            ? 'The owner of this project has been asked to give you edit access'
            : 'You have ' + (role || 'view') + ' access to this project'
        }
        onClick={() => setOpen(true)}
      >
        {done ? '✓' : '🔒'} {chip_label(chip)}
      </button>
      {open && (
        <RequestPopup
          boardId={boardId}
          boardName={boardName}
          onClose={() => setOpen(false)}
          onSent={() => {
            setState({ board: boardId, chip: 'sent' });
            setOpen(false);
          }}
        />
      )}
    </>
  );
}

function RequestPopup(props: {
  boardId: string;
  boardName: string;
  onClose: () => void;
  onSent: () => void;
}) {
  const [note, setNote] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  const send = async () => {
    setSending(true);
    setError('');
    try {
      await request_edit_access(props.boardId, note);
      props.onSent();
    } catch (e) {
      setError(message(e, 'The request could not be sent.'));
    } finally {
      setSending(false);
    }
  };
  return (
    <DialogFrame
      label="Request edit access"
      title="Request edit access"
      onClose={props.onClose}
      className="share-pop"
    >
      <div className="ui-form">
        <p>
          You can read <b>{props.boardName || 'this project'}</b> but not change it. This asks
          whoever owns it to make you an editor.
        </p>
        <textarea
          className="ui-field"
          rows={3}
          maxLength={280}
          placeholder="Why you need it (optional) — e.g. I own the delivery dates on this"
          value={note}
          onChange={(e) => setNote(e.target.value)}
        />
        {error && (
          <p className="ui-note ui-note-error" role="alert">
            {error}
          </p>
        )}
        <div className="ui-toolbar">
          <button type="button" className="btn" onClick={props.onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="btn btn-primary"
            disabled={sending}
            onClick={() => void send()}
          >
            {sending ? 'Sending…' : 'Send request'}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}

export function AccessInbox() {
  const [list, setList] = useState<AccessRequest[]>([]);
  const [open, setOpen] = useState(false);
  const [saving, setSaving] = useState('');
  // Why the last answer was refused, shown under its request (the inbox reloads meanwhile).
  const [refusal, setRefusal] = useState<{ id: string; text: string } | null>(null);
  const [loads, setLoads] = useState(0);
  const reload = useCallback(() => setLoads((n) => n + 1), []);

  useEffect(() => {
    if (!is_signed_in()) return;
    let live = true;
    access_requests().then(
      (l) => live && setList(l),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [loads]);

  useEffect(() => {
    const t = setInterval(reload, INBOX_MS);
    return () => clearInterval(t);
  }, [reload]);

  if (!is_signed_in() || list.length === 0) return null;
  const answer = async (r: AccessRequest, grant: boolean) => {
    setSaving(r.id);
    setRefusal(null);
    try {
      await answer_access_request(r.id, grant);
      setList((l) => l.filter((x) => x.id !== r.id));
    } catch (e) {
      setRefusal({ id: r.id, text: message(e, 'That answer could not be saved.') });
      reload();
    } finally {
      setSaving('');
    }
  };
  return (
    <span className="share-topbar">
      <button
        type="button"
        className="ui-chip share-chip"
        title="People asking for access to your projects"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        🔑 {list.length}
      </button>
      {open && (
        <div
          className="ui-card ui-card-pad popup-surface share-inbox"
          role="dialog"
          aria-label="Access requests"
        >
          <b>Access requests</b>
          {list.map((r) => (
            <div key={r.id} className="share-request">
              <span>
                <b>{r.user_name}</b> wants <em>{r.want_role}</em> on {r.board_name}
              </span>
              {r.note && <span className="ui-dim">“{r.note}”</span>}
              {refusal?.id === r.id && (
                <span className="ui-note ui-note-error" role="alert">
                  {refusal.text}
                </span>
              )}
              <span className="ui-toolbar">
                <button
                  type="button"
                  className="btn"
                  disabled={saving !== ''}
                  onClick={() => void answer(r, false)}
                >
                  Decline
                </button>
                <button
                  type="button"
                  className="btn btn-primary"
                  disabled={saving !== ''}
                  onClick={() => void answer(r, true)}
                >
                  {saving === r.id ? 'Saving…' : 'Grant'}
                </button>
              </span>
            </div>
          ))}
        </div>
      )}
    </span>
  );
}
