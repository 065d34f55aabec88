// The quick two-choice dialog: one "When", one "Then", saved switched on.
import { useState } from 'react';
import { useBoard } from '../../board/board';
import type { BoardBundle } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import type { Draft } from './draft';
import { Modal } from './Modal';
import { THEN_CHOICES, WHEN_CHOICES, buildQuickRule } from './recipes';

export function QuickDialog(props: {
  bundle: BoardBundle;
  boardId: string;
  onClose: () => void;
  /** Opens the full editor on the rule chosen so far (none when the board cannot build it). */
  onMore: (start: Draft | undefined) => void;
}) {
  const [when, setWhen] = useState<string>(WHEN_CHOICES[0]);
  const [then, setThen] = useState<string>(THEN_CHOICES[0]);
  const [busy, setBusy] = useState(false);
  const say = (t: string) => useBoard.getState().say(t);

  const create = async () => {
    const built = buildQuickRule(when, then, props.bundle.columns, props.bundle.groups);
    if (!built.ok) {
      say(built.error);
      return;
    }
    setBusy(true);
    try {
      await api.saveAutomation(props.boardId, {
        name: built.name,
        trigger: built.rule.trigger,
        conditions: [],
        actions: built.rule.actions,
        enabled: 1,
      });
    } catch (e) {
      setBusy(false);
      say(errorText(e));
      return;
    }
    await useBoard.getState().refresh();
    props.onClose();
    say('Automation created');
  };

  // The full editor carries on from the two choices made here.
  const more = () => {
    const built = buildQuickRule(when, then, props.bundle.columns, props.bundle.groups);
    props.onMore(built.ok ? { name: '', ...built.rule } : undefined);
  };

  return (
    <Modal label="New automation" className="au-quick" onClose={props.onClose}>
      <h2 className="dlg-title">New automation</h2>
      <p className="dlg-body">Build a rule for this project.</p>
      <label className="dlg-field">
        <span className="dlg-label">When</span>
        <select value={when} onChange={(e) => setWhen(e.target.value)}>
          {WHEN_CHOICES.map((w) => (
            <option key={w} value={w}>
              {w}
            </option>
          ))}
        </select>
      </label>
      <label className="dlg-field">
        <span className="dlg-label">Then</span>
        <select value={then} onChange={(e) => setThen(e.target.value)}>
          {THEN_CHOICES.map((t) => (
            <option key={t} value={t}>
              {t}
            </option>
          ))}
        </select>
      </label>
      {then.startsWith('notify') ? (
        <p className="au-hint">Posts an update on the item, where the owner and team can see it.</p>
      ) : null}
      <div className="dlg-actions au-actions-split">
        <button type="button" className="btn au-link-btn" onClick={more}>
          More options…
        </button>
        <span className="au-grow" />
        <button type="button" className="btn" onClick={props.onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={busy}
          onClick={() => void create()}
        >
          Create automation
        </button>
      </div>
    </Modal>
  );
}
