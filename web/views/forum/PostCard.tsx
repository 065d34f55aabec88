// One post of a thread (the first, or a reply): votes, author, body through the sanitiser, and
// the author's editor in its place while editing.
import { useRef, useState } from 'react';
import { message_of } from '../teamserver/formParts';
import { RichText } from '../common/RichText';
import { full_time, relative_time } from './logic';
import { Author, VoteArrows } from './parts';
import { RichEditor, type RichEditorHandle } from './RichEditor';

export interface PostView {
  id: string;
  authorId: string;
  authorName: string;
  body: string;
  created_at: number;
  edited_at: number | null;
  score: number;
  my_vote: number;
}

export function PostCard({
  post,
  first,
  title,
  canEdit,
  canDelete,
  onVote,
  onSave,
  onDelete,
}: {
  post: PostView;
  first: boolean;
  /** The thread's title, edited with the first post. */
  title?: string;
  canEdit: boolean;
  canDelete: boolean;
  onVote: (direction: 1 | -1) => void;
  onSave: (html: string, title?: string) => Promise<void>;
  onDelete: () => void;
}) {
  const [editing, setEditing] = useState(false);
  const [newTitle, setNewTitle] = useState(title ?? '');
  const [text, setText] = useState('');
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const editor = useRef<RichEditorHandle>(null);

  const save = async () => {
    if (saving) return;
    if (!text.trim()) {
      setError('Write something first.');
      return;
    }
    setSaving(true);
    try {
      await onSave(editor.current?.html() ?? '', first ? newTitle : undefined);
      setEditing(false);
      setError('');
    } catch (e) {
      setError(message_of(e, 'The change could not be saved.'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <article
      className={'ui-card forum-post' + (first ? ' first' : '') + (editing ? ' editing' : '')}
      data-post-id={post.id}
    >
      <VoteArrows
        score={post.score}
        myVote={post.my_vote}
        onVote={onVote}
        label={first ? 'the thread' : 'this reply'}
      />
      <div className="forum-post-main">
        <div className="forum-post-head">
          <Author name={post.authorName} id={post.authorId} />
          {!first && <span className="ui-dim">{relative_time(post.created_at)}</span>}
          {post.edited_at !== null && (
            <span className="ui-dim forum-edited" title={full_time(post.edited_at)}>
              (edited)
            </span>
          )}
          <span className="forum-post-tools">
            {canEdit && !editing && (
              <button
                type="button"
                className="forum-tool"
                title="Edit this post"
                aria-label="Edit this post"
                onClick={() => {
                  setNewTitle(title ?? '');
                  setEditing(true);
                }}
              >
                ✎
              </button>
            )}
            {canDelete && !first && (
              <button
                type="button"
                className="forum-tool"
                title="Delete post"
                aria-label="Delete post"
                onClick={onDelete}
              >
                ×
              </button>
            )}
          </span>
        </div>
        {editing ? (
          <div className="ui-form forum-edit">
            {first && (
              <label className="ui-label">
                Title
                <input
                  value={newTitle}
                  maxLength={160}
                  onChange={(e) => setNewTitle(e.target.value)}
                />
              </label>
            )}
            <RichEditor
              ref={editor}
              label="Edit post"
              placeholder="Write something…"
              initialHtml={post.body}
              onText={setText}
              onSubmit={() => void save()}
              autoFocus
            />
            {error && (
              <p className="ui-note ui-note-error" role="alert">
                {error}
              </p>
            )}
            <div className="ui-toolbar">
              <button
                type="button"
                className="btn btn-primary"
                disabled={saving}
                onClick={() => void save()}
              >
                Save
              </button>
              <button type="button" className="btn" onClick={() => setEditing(false)}>
                Cancel
              </button>
            </div>
          </div>
        ) : (
          <RichText className="forum-body" text={post.body} />
        )}
      </div>
    </article>
  );
}
