// The item's comments on the team server: threads with replies, mentions (with an invitation
// for people who cannot see the board), edit, delete and resolve. Bodies are drawn as text.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import type { Item } from '../../board/types';
import { chatApi, list_of, type ItemComment } from '../../team-server/chat/chatApi';
import type { Presence } from '../../team-server/chat/chatTypes';
import { set_project_member, members_changed } from '../../team-server/projectMembers';
import { server_request } from '../../team-server/serverRequest';
import { errorText } from '../../ipc/ipc';
import { Avatar } from '../../ui/Avatar';
import { confirm } from '../../ui/Dialog';
import { MentionInput } from '../../ui/MentionInput';
import { mentionedIn } from '../../ui/mentionText';
import {
  blockedPrompt,
  countLabel,
  highlightPieces,
  invitedText,
  isOpen,
  threads,
  type Named,
} from './comments';
import { fullTime, relativeTime } from './logic';
import { READ_ONLY_COMMENTS_TEXT, useBoardMayComment } from '../common/readOnly';

interface Person extends Named {
  presence?: Presence;
}

const say = (t: string) => useBoard.getState().say(t);

async function loadPeople(): Promise<Person[]> {
  try {
    const dir = await chatApi.directory();
    if (dir.length > 0) return dir.map((p) => ({ id: p.id, name: p.name, presence: p.presence }));
  } catch {
    // fall back to the team's people
  }
  try {
    const r = await server_request('GET', '/api/people');
    return list_of<Record<string, unknown>>(r, 'people').map((p) => ({
      id: String(p['id'] ?? ''),
      name: String(p['name'] || p['display_name'] || p['email'] || 'User'),
    }));
  } catch {
    return [];
  }
}

function Body({ c }: { c: ItemComment }) {
  if (c.deleted_at !== null)
    return <div className="drw-update-body drw-muted">Comment deleted</div>;
  const pieces = highlightPieces(
    c.body,
    c.mentions.map((m) => m.name),
  );
  return (
    <div className="drw-update-body">
      {pieces.map((p, i) =>
        p.mention ? (
          <span className="drw-mention" key={i}>
            {p.text}
          </span>
        ) : (
          <span key={i}>{p.text}</span>
        ),
      )}
    </div>
  );
}

export function TeamComments({ item }: { item: Item }) {
  const mayComment = useBoardMayComment();
  const boardId = useBoard((s) => s.boardId);
  const [list, setList] = useState<ItemComment[]>([]);
  const [openOnly, setOpenOnly] = useState(false);
  const [error, setError] = useState('');
  const [text, setText] = useState('');
  const [posting, setPosting] = useState(false);
  const [replyTo, setReplyTo] = useState<ItemComment | null>(null);
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const [people, setPeople] = useState<Person[] | null>(null);
  const [picked, setPicked] = useState<Person[]>([]);
  const box = useRef<HTMLTextAreaElement>(null);

  const [version, setVersion] = useState(0);
  const reload = useCallback(() => setVersion((v) => v + 1), []);

  useEffect(() => {
    let live = true;
    chatApi.item_comments(item.id, openOnly).then(
      (rows) => {
        if (!live) return;
        setList(rows);
        setError('');
      },
      (e: unknown) => live && setError(errorText(e) || 'Could not load comments'),
    );
    return () => {
      live = false;
    };
  }, [item.id, openOnly, version]);

  const loadOnce = () => {
    if (people === null) {
      setPeople([]);
      void loadPeople().then(setPeople);
    }
  };

  const invite = async (blocked: Named[]) => {
    const ask = blockedPrompt(blocked);
    const yes = await confirm(ask.title, { body: ask.body, confirmText: 'Invite' });
    if (!yes) return say('Comment posted. They were not notified.');
    let n = 0;
    for (const b of blocked) {
      try {
        if (boardId) await set_project_member(boardId, b.id, 'viewer');
        n += 1;
      } catch {
        // skipped; the count tells how many made it
      }
    }
    if (n > 0 && boardId) members_changed(boardId);
    say(invitedText(n));
  };

  const post = async () => {
    const body = text.trim();
    if (posting || !body) return;
    const mentions = mentionedIn(text, picked).map((id) => picked.find((p) => p.id === id)!);
    setPosting(true);
    try {
      const r = await chatApi.post_comment(item.id, {
        body,
        parent_id: replyTo ? replyTo.id : null,
        mentions: mentions.map((m) => m.id),
      });
      setText('');
      setReplyTo(null);
      setPicked([]);
      setError('');
      reload();
      await useBoard.getState().loadUpdateCounts();
      if (r.blocked_mentions.length > 0) await invite(r.blocked_mentions);
      else say(mentions.length ? `Comment posted, ${mentions.length} notified` : 'Comment posted');
    } catch (e) {
      setError(errorText(e) || 'Could not post that comment');
    } finally {
      setPosting(false);
    }
  };

  const act = async (run: () => Promise<void>, done: string, failed: string) => {
    try {
      await run();
      say(done);
    } catch {
      say(failed);
    }
    reload();
    await useBoard.getState().loadUpdateCounts();
  };

  const saveEdit = async () => {
    if (!editing) return;
    const body = editing.text.trim();
    if (!body) return;
    await act(
      () => chatApi.edit_comment(editing.id, body),
      'Comment updated',
      'Could not save that edit',
    );
    setEditing(null);
  };

  const total = list.length;
  const open = list.filter(isOpen).length;
  const shown = threads(list);

  const row = (c: ItemComment, top: boolean) => (
    <article className={'drw-update' + (top ? '' : ' drw-reply')} key={c.id}>
      <Avatar name={c.author || '?'} id={c.author_id ?? null} size={28} />
      <div className="drw-update-main">
        <div className="drw-update-head">
          <b>{c.author}</b> ·{' '}
          <span title={fullTime(c.created_at)}>{relativeTime(c.created_at)}</span>
          {c.edited_at !== null && c.deleted_at === null ? (
            <span className="drw-tag">edited</span>
          ) : null}
          {c.resolved_at !== null ? <span className="drw-tag drw-tag-ok">Resolved</span> : null}
        </div>
        {editing?.id === c.id ? (
          <div className="drw-composer">
            <textarea
              value={editing.text}
              autoFocus
              onChange={(e) => setEditing({ id: c.id, text: e.target.value })}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
                  e.preventDefault();
                  void saveEdit();
                } else if (e.key === 'Escape') setEditing(null);
              }}
            />
            <div className="ui-row drw-composer-row">
              <button type="button" className="btn" onClick={() => setEditing(null)}>
                Cancel
              </button>
              <button type="button" className="btn btn-primary" onClick={() => void saveEdit()}>
                Save
              </button>
            </div>
          </div>
        ) : (
          <Body c={c} />
        )}
        {mayComment && c.deleted_at === null && editing?.id !== c.id ? (
          <div className="drw-actions">
            <button
              type="button"
              className="drw-act"
              onClick={() => {
                setReplyTo(top ? c : (list.find((x) => x.id === c.parent_id) ?? c));
                box.current?.focus();
              }}
            >
              Reply
            </button>
            {top ? (
              <button
                type="button"
                className="drw-act"
                onClick={() =>
                  void act(
                    () => chatApi.resolve_comment(c.id, c.resolved_at === null),
                    c.resolved_at === null ? 'Marked resolved' : 'Reopened',
                    'Could not change that',
                  )
                }
              >
                {c.resolved_at === null ? 'Resolve' : 'Reopen'}
              </button>
            ) : null}
            <button
              type="button"
              className="drw-act"
              onClick={() => setEditing({ id: c.id, text: c.body })}
            >
              Edit
            </button>
            <button
              type="button"
              className="drw-act"
              onClick={() =>
                void act(
                  () => chatApi.delete_comment(c.id),
                  'Comment deleted',
                  'Could not delete that comment',
                )
              }
            >
              Delete
            </button>
          </div>
        ) : null}
      </div>
    </article>
  );

  return (
    <div className="drw-updates drw-team-comments">
      <div className="drw-count-bar">
        <span>{countLabel(total)}</span>
        {open > 0 ? (
          <span className="drw-tag" title={`${open} unresolved`}>
            {open} open
          </span>
        ) : null}
        <label className="drw-open-only">
          <input
            type="checkbox"
            checked={openOnly}
            onChange={(e) => setOpenOnly(e.target.checked)}
          />{' '}
          Unresolved only
        </label>
      </div>
      {error ? <p className="drw-error">{error}</p> : null}
      {mayComment ? null : <p className="drw-hint drw-read-only">{READ_ONLY_COMMENTS_TEXT}</p>}
      <div className="drw-composer" hidden={!mayComment}>
        {replyTo ? (
          <div className="drw-replying">
            Replying to {replyTo.author}
            <button
              type="button"
              className="drw-act"
              title="Cancel reply"
              aria-label="Cancel reply"
              onClick={() => setReplyTo(null)}
            >
              ✕
            </button>
          </div>
        ) : null}
        <MentionInput
          inputRef={box}
          className="drw-comment-input"
          rows={3}
          value={text}
          placeholder="Write an update… use @ to mention someone"
          label="Write an update"
          people={people ?? []}
          onMentioning={loadOnce}
          onChange={setText}
          onPick={(p) => setPicked((old) => [...old, p])}
          submitOn="mod-enter"
          onSubmit={() => void post()}
          place="below"
        />
        <div className="ui-row drw-composer-row">
          <span className="drw-hint">Mentions notify that person</span>
          <button
            type="button"
            className="btn btn-primary"
            disabled={posting || !text.trim()}
            onClick={() => void post()}
          >
            {posting ? 'Posting…' : replyTo ? 'Post reply' : 'Post update'}
          </button>
        </div>
      </div>
      {shown.length === 0 ? (
        <p className="drw-empty">
          💬{' '}
          {openOnly
            ? 'Nothing unresolved.'
            : mayComment
              ? 'No updates yet — start the conversation.'
              : 'No updates yet.'}
        </p>
      ) : (
        shown.map((t) => (
          <div className="drw-thread" key={t.top.id}>
            {row(t.top, true)}
            {t.replies.map((r) => row(r, false))}
          </div>
        ))
      )}
    </div>
  );
}
