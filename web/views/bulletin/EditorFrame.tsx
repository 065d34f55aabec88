// The dialog around a bulletin editor's fields: the save waits for a title, closes the dialog
// once the server took it and otherwise keeps it open with the reason.
import { useState, type ReactNode } from 'react';
import { DialogFrame } from '../../ui/DialogFrame';
import { messageOf } from './useBulletinList';

export function EditorFrame(props: {
  heading: string;
  saveLabel: string;
  canSave: boolean;
  onSave: () => Promise<void>;
  onClose: () => void;
  children: ReactNode;
}) {
  const [error, setError] = useState('');
  const save = async () => {
    try {
      await props.onSave();
      props.onClose();
    } catch (e) {
      setError(messageOf(e));
    }
  };
  return (
    <DialogFrame label={props.heading} title={props.heading} onClose={props.onClose}>
      <div className="ui-form">
        {props.children}
        {error ? <p className="ui-note ui-note-error">{error}</p> : null}
      </div>
      <div className="dlg-actions">
        <button type="button" className="btn" onClick={props.onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={!props.canSave}
          onClick={() => void save()}
        >
          {props.saveLabel}
        </button>
      </div>
    </DialogFrame>
  );
}
