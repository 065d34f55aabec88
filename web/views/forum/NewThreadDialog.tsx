// The new-thread dialog: title, category, first post and an optional poll of 2 to 10 options.
import { useRef, useState } from 'react';
import { create_thread } from '../../team-server/forum';
import { DialogFrame } from '../../ui/DialogFrame';
import { message_of } from '../teamserver/formParts';
import { CATEGORIES, POLL_MAX, POLL_MIN, new_thread_problem } from './logic';
import { RichEditor, type RichEditorHandle } from './RichEditor';

export function NewThreadDialog({
  onClose,
  onPosted,
}: {
  onClose: () => void;
  onPosted: (id: string) => void;
}) {
  const [title, setTitle] = useState('');
  const [category, setCategory] = useState('general');
  const [bodyText, setBodyText] = useState('');
  const [pollOn, setPollOn] = useState(false);
  const [multi, setMulti] = useState(false);
  const [options, setOptions] = useState(['', '']);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const editor = useRef<RichEditorHandle>(null);

  const post = async () => {
    if (busy) return;
    const problem = new_thread_problem(title, bodyText, pollOn, options);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError('');
    try {
      const id = await create_thread({
        title,
        body: editor.current?.html() ?? '',
        category,
        poll: pollOn ? { multi, options } : undefined,
      });
      onPosted(id);
    } catch (e) {
      setError(message_of(e, 'The thread could not be posted.'));
      setBusy(false);
    }
  };

  return (
    <DialogFrame label="New thread" title="New thread" onClose={onClose} className="forum-dialog">
      <form
        className="ui-form"
        onSubmit={(e) => {
          e.preventDefault();
          void post();
        }}
      >
        <label className="ui-label">
          Title
          <input
            value={title}
            maxLength={160}
            placeholder="What is this about?"
            autoFocus
            onChange={(e) => setTitle(e.target.value)}
          />
        </label>
        <label className="ui-label">
          Category
          <select
            className="ui-field forum-select"
            value={category}
            onChange={(e) => setCategory(e.target.value)}
          >
            {CATEGORIES.map((c) => (
              <option key={c.key} value={c.key}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        <div className="ui-label">
          <span>First post</span>
          <RichEditor
            ref={editor}
            label="First post"
            placeholder="Write the first post…"
            onText={setBodyText}
            onSubmit={() => void post()}
          />
        </div>
        <fieldset className="forum-poll-setup">
          <legend>Poll</legend>
          <label className="ui-row">
            <input type="checkbox" checked={pollOn} onChange={(e) => setPollOn(e.target.checked)} />
            Add a poll to this thread
          </label>
          {pollOn && (
            <>
              <label className="ui-row">
                <input
                  type="checkbox"
                  checked={multi}
                  onChange={(e) => setMulti(e.target.checked)}
                />
                Allow more than one answer
              </label>
              {options.map((o, i) => (
                <div className="ui-row forum-option-row" key={i}>
                  <input
                    className="ui-field forum-option"
                    value={o}
                    maxLength={120}
                    placeholder={'Option ' + (i + 1)}
                    aria-label={'Option ' + (i + 1)}
                    onChange={(e) =>
                      setOptions(options.map((x, j) => (j === i ? e.target.value : x)))
                    }
                  />
                  {options.length > 2 && (
                    <button
                      type="button"
                      className="btn forum-option-remove"
                      aria-label={'Remove option ' + (i + 1)}
                      onClick={() => setOptions(options.filter((_, j) => j !== i))}
                    >
                      ×
                    </button>
                  )}
                </div>
              ))}
              {options.length < POLL_MAX && (
                <button
                  type="button"
                  className="btn forum-add-option"
                  onClick={() => setOptions([...options, ''])}
                >
                  + Add option
                </button>
              )}
              <p className="ui-hint">
                {POLL_MIN}–{POLL_MAX} options. Blank rows are ignored.
              </p>
            </>
          )}
        </fieldset>
        {error && (
          <p className="ui-note ui-note-error" role="alert">
            {error}
          </p>
        )}
        <div className="dlg-actions">
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="btn btn-primary" disabled={busy}>
            Post thread
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
