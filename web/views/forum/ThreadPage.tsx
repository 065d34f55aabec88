// One thread: moderation, the poll, the first post and the replies with their votes and edits,
// and the reply box. Reloads every 8 s while the window is visible.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  NEXA_CHANGED,
  delete_reply,
  delete_thread,
  edit_reply,
  edit_thread,
  forum_moderators,
  moderate_thread,
  open_thread,
  reply_to_thread,
  vote,
  type VoteKind,
} from '../../team-server/forum';
import { local_author } from '../../team-server/forumLocal';
import type { Thread } from '../../team-server/forumRecords';
import { stored_user } from '../../team-server/serverTransport';
import { confirm } from '../../ui/Dialog';
import { useRevealMore } from '../../ui/useRevealMore';
import { message_of } from '../teamserver/formParts';
import { can_moderate, full_time, next_vote, shown_score } from './logic';
import { Author, CategoryPill } from './parts';
import { PollBox } from './PollBox';
import { PostCard } from './PostCard';
import { RichEditor, type RichEditorHandle } from './RichEditor';
import { useVisibleReload } from './useVisibleReload';

const THREAD_RELOAD_MS = 8000;
const REPLY_STEP = 20;

// Moderators are read once per user while the page lives.
const moderatorsOf = new Map<string, Promise<string[]>>();
function moderators_for(userId: string): Promise<string[]> {
  let p = moderatorsOf.get(userId);
  if (!p) {
    p = forum_moderators().catch(() => []);
    moderatorsOf.set(userId, p);
  }
  return p;
}

export function ThreadPage({
  id,
  nameOf,
  onBack,
}: {
  id: string;
  nameOf: (authorId: string) => string;
  onBack: () => void;
}) {
  const [thread, setThread] = useState<Thread | null>(null);
  const [error, setError] = useState('');
  const [moderator, setModerator] = useState(() => can_moderate(stored_user(), []));
  const [replyText, setReplyText] = useState('');
  const [posting, setPosting] = useState(false);
  const editor = useRef<RichEditorHandle>(null);
  const me = local_author();
  // Replies are drawn (and their bodies sanitised) a stretch at a time as the reader nears the
  // end; a stretch of tall posts still fills more than two screens.
  const [drawn, markEnd] = useRevealMore(thread?.posts.length ?? 0, id, 0, REPLY_STEP);

  const load = useCallback(() => {
    open_thread(id).then(
      (t) => {
        setThread(t);
        setError('');
      },
      (e) => setError(message_of(e, 'That thread could not be opened.')),
    );
  }, [id]);

  useEffect(load, [load]);
  useVisibleReload(load, THREAD_RELOAD_MS);
  useEffect(() => {
    const onChanged = (e: Event) => {
      const detail = (e as CustomEvent<unknown>).detail;
      if (detail === undefined || detail === null || typeof detail === 'string') load();
    };
    window.addEventListener(NEXA_CHANGED, onChanged);
    return () => window.removeEventListener(NEXA_CHANGED, onChanged);
  }, [load]);

  useEffect(() => {
    const u = stored_user();
    if (!u) return;
    let live = true;
    void moderators_for(u.id).then((ids) => live && setModerator(can_moderate(u, ids)));
    return () => {
      live = false;
    };
  }, []);

  if (!thread) {
    return (
      <div className="forum-thread">
        <button type="button" className="btn forum-back" onClick={onBack}>
          ‹ Forum
        </button>
        {error ? (
          <p className="ui-note ui-note-error" role="alert">
            {error}
          </p>
        ) : (
          <p className="ui-dim">Opening…</p>
        )}
      </div>
    );
  }

  // The score moves at once; the server's answer replaces it, a failure puts it back.
  const castVote = async (kind: VoteKind, itemId: string, direction: 1 | -1) => {
    const before = thread;
    const item = kind === 'thread' ? before : before.posts.find((p) => p.id === itemId);
    if (!item) return;
    const value = next_vote(item.my_vote, direction);
    const patch = (score: number, my_vote: number) => (t: Thread | null) => {
      if (!t) return t;
      if (kind === 'thread') return { ...t, score, my_vote };
      return { ...t, posts: t.posts.map((p) => (p.id === itemId ? { ...p, score, my_vote } : p)) };
    };
    setThread(patch(shown_score(item.score, item.my_vote, value), value));
    try {
      const r = await vote(kind, itemId, value);
      setThread(patch(r.score, r.my_vote));
    } catch (e) {
      setThread(patch(item.score, item.my_vote));
      setError(message_of(e, 'Your vote was not saved.'));
    }
  };

  const moderate = async (fields: { pinned?: boolean; locked?: boolean }) => {
    try {
      await moderate_thread(id, fields);
      load();
    } catch (e) {
      setError(message_of(e, 'Only a community moderator can do that.'));
    }
  };

  const removeThread = async () => {
    const ok = await confirm('Delete this thread?', {
      body: 'It is removed for everyone, with all its replies. This cannot be undone.',
      confirmText: 'Delete thread',
      danger: true,
    });
    if (!ok) return;
    try {
      await delete_thread(id);
      onBack();
    } catch (e) {
      setError(message_of(e, 'The thread could not be deleted.'));
    }
  };

  const removeReply = async (postId: string) => {
    const ok = await confirm('Delete this post?', {
      body: 'It is removed for everyone. This cannot be undone.',
      confirmText: 'Delete post',
      danger: true,
    });
    if (!ok) return;
    try {
      await delete_reply(id, postId);
    } catch {
      // The reload below shows whatever is true now.
    }
    load();
  };

  const postReply = async () => {
    if (posting || !replyText.trim()) return;
    setPosting(true);
    try {
      await reply_to_thread(id, editor.current?.html() ?? '');
      editor.current?.clear();
      setError('');
      load();
    } catch (e) {
      setError(message_of(e, 'The reply could not be posted.'));
    } finally {
      setPosting(false);
    }
  };

  const mine = (authorId: string) => authorId !== '' && authorId === me;

  return (
    <div className="forum-thread">
      <div className="ui-toolbar forum-thread-bar">
        <button type="button" className="btn forum-back" onClick={onBack}>
          ‹ Forum
        </button>
        <CategoryPill category={thread.category} />
        {thread.pinned && <span className="ui-pill">📌 Pinned</span>}
        {thread.locked && <span className="ui-pill forum-locked-tag">🔒 Locked</span>}
        <span className="forum-thread-actions">
          {moderator && (
            <>
              <button
                type="button"
                className="btn"
                onClick={() => void moderate({ pinned: !thread.pinned })}
              >
                {thread.pinned ? 'Unpin' : 'Pin'}
              </button>
              <button
                type="button"
                className="btn"
                onClick={() => void moderate({ locked: !thread.locked })}
              >
                {thread.locked ? 'Unlock' : 'Lock'}
              </button>
            </>
          )}
          {(moderator || mine(thread.author_id)) && (
            <button type="button" className="btn btn-danger" onClick={() => void removeThread()}>
              Delete
            </button>
          )}
        </span>
      </div>
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
      <h2 className="forum-thread-title">{thread.title}</h2>
      <div className="forum-thread-by">
        <Author name={nameOf(thread.author_id)} id={thread.author_id} />
        <span className="ui-dim">{full_time(thread.created_at)}</span>
      </div>
      {thread.poll && (
        <PollBox
          threadId={id}
          poll={thread.poll}
          onPoll={(poll) => setThread((t) => (t ? { ...t, poll } : t))}
        />
      )}
      <PostCard
        key={'first:' + thread.id}
        first
        title={thread.title}
        post={{
          id: thread.id,
          authorId: thread.author_id,
          authorName: nameOf(thread.author_id),
          body: thread.body,
          created_at: thread.created_at,
          edited_at: thread.edited_at,
          score: thread.score,
          my_vote: thread.my_vote,
        }}
        canEdit={mine(thread.author_id)}
        canDelete={false}
        onVote={(d) => void castVote('thread', thread.id, d)}
        onSave={async (html, title) => {
          await edit_thread(id, title, html);
          load();
        }}
        onDelete={() => {}}
      />
      {thread.posts.slice(0, drawn).map((p) => (
        <PostCard
          key={p.id}
          first={false}
          post={{ ...p, authorId: p.author_id, authorName: nameOf(p.author_id) }}
          canEdit={mine(p.author_id)}
          canDelete={moderator}
          onVote={(d) => void castVote('post', p.id, d)}
          onSave={async (html) => {
            await edit_reply(id, p.id, html);
            load();
          }}
          onDelete={() => void removeReply(p.id)}
        />
      ))}
      {drawn < thread.posts.length && (
        <div ref={markEnd} className="forum-more" aria-hidden="true" />
      )}
      {thread.locked ? (
        <p className="ui-note forum-locked-note">
          🔒 This thread is locked. Only an admin can unlock it.
        </p>
      ) : (
        <div className="ui-card ui-card-pad forum-reply">
          <RichEditor
            ref={editor}
            label="Reply"
            placeholder="Write a reply…"
            onText={setReplyText}
            onSubmit={() => void postReply()}
          />
          <div className="ui-toolbar forum-reply-bar">
            <span className="ui-hint">Ctrl+Enter to post</span>
            <button
              type="button"
              className="btn btn-primary"
              disabled={posting || !replyText.trim()}
              onClick={() => void postReply()}
            >
              {posting ? 'Posting…' : 'Post reply'}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
