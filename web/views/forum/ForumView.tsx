// The company forum: the thread list by category and order, and one thread at a time. Another
// page may leave a thread to open in `velora.forum-open` or send it with `velora:forum-open`.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  FORUM_OPEN_EVENT,
  FORUM_OPEN_KEY,
  NEXA_CHANGED,
  list_threads,
  type ForumSort,
} from '../../team-server/forum';
import type { ThreadSummary } from '../../team-server/forumRecords';
import { is_signed_in, stored_user } from '../../team-server/serverTransport';
import { useRevealMore } from '../../ui/useRevealMore';
import { message_of } from '../teamserver/formParts';
import {
  CATEGORIES,
  author_name,
  category_counts,
  forum_rights,
  preview_text,
  relative_time,
  replies_text,
} from './logic';
import { NewThreadDialog } from './NewThreadDialog';
import { Author, CategoryPill } from './parts';
import { cached_policy, people_names } from './teamLinks';
import { ThreadPage } from './ThreadPage';
import { useVisibleReload } from './useVisibleReload';
import './forum.css';

const LIST_RELOAD_MS = 20000;

/** The thread id another page left, taken once. */
function take_waiting_thread(): string | null {
  try {
    const id = sessionStorage.getItem(FORUM_OPEN_KEY);
    sessionStorage.removeItem(FORUM_OPEN_KEY);
    return id || null;
  } catch {
    return null;
  }
}

export function ForumView() {
  const [openId, setOpenId] = useState<string | null>(take_waiting_thread);
  const [people, setPeople] = useState<Map<string, string>>(() => new Map());

  useEffect(() => {
    const onOpen = (e: Event) => {
      const id = (e as CustomEvent<unknown>).detail;
      if (typeof id === 'string' && id !== '') {
        try {
          sessionStorage.removeItem(FORUM_OPEN_KEY);
        } catch {
          // Nothing waiting.
        }
        setOpenId(id);
      }
    };
    window.addEventListener(FORUM_OPEN_EVENT, onOpen);
    return () => window.removeEventListener(FORUM_OPEN_EVENT, onOpen);
  }, []);

  useEffect(() => {
    if (!is_signed_in()) return;
    let live = true;
    void people_names().then((names) => live && setPeople(names));
    return () => {
      live = false;
    };
  }, []);

  const name = useCallback((id: string) => author_name(id, people, stored_user()), [people]);

  return (
    <section className="ui-page forum" data-view-module="ForumView">
      {openId ? (
        <ThreadPage key={openId} id={openId} nameOf={name} onBack={() => setOpenId(null)} />
      ) : (
        <ThreadList nameOf={name} onOpen={setOpenId} />
      )}
    </section>
  );
}

function ThreadList({
  nameOf,
  onOpen,
}: {
  nameOf: (id: string) => string;
  onOpen: (id: string) => void;
}) {
  const [category, setCategory] = useState('all');
  const [sort, setSort] = useState<ForumSort>('new');
  const [threads, setThreads] = useState<ThreadSummary[] | null>(null);
  const [error, setError] = useState('');
  const [dialog, setDialog] = useState(false);
  const [rights, setRights] = useState(() => forum_rights(cached_policy()));
  const ask = useRef(0);

  const load = useCallback(() => {
    const n = ++ask.current;
    list_threads(category, sort).then(
      (list) => {
        if (n !== ask.current) return;
        setRights(forum_rights(cached_policy()));
        setThreads(list);
        setError('');
      },
      (e) => {
        if (n === ask.current) setError(message_of(e, 'The forum could not be loaded.'));
      },
    );
  }, [category, sort]);

  useEffect(load, [load]);
  useVisibleReload(load, LIST_RELOAD_MS);
  useEffect(() => {
    window.addEventListener(NEXA_CHANGED, load);
    window.addEventListener('velora:policy-changed', load);
    return () => {
      window.removeEventListener(NEXA_CHANGED, load);
      window.removeEventListener('velora:policy-changed', load);
    };
  }, [load]);

  const counts = category_counts(threads ?? []);
  const [drawn, markEnd] = useRevealMore(threads?.length ?? 0, category + '\n' + sort);
  const sortButtons = (
    <div className="ui-seg" role="group" aria-label="Order">
      {(
        [
          ['new', 'New'],
          ['top', 'Top'],
        ] as const
      ).map(([key, label]) => (
        <button
          key={key}
          type="button"
          className={'ui-seg-btn' + (sort === key ? ' on' : '')}
          aria-pressed={sort === key}
          onClick={() => setSort(key)}
        >
          {label}
        </button>
      ))}
    </div>
  );
  const newButton = rights.canStart && (
    <button type="button" className="btn btn-primary" onClick={() => setDialog(true)}>
      + New thread
    </button>
  );

  return (
    <>
      <header className="ui-head ui-head-wrap">
        <div>
          <h2>Forum</h2>
          <p className="ui-dim">
            The company noticeboard. Everyone in{' '}
            {is_signed_in() ? 'your company' : 'this workspace'} can read and post.
          </p>
        </div>
        <div className="ui-toolbar">
          {sortButtons}
          {newButton}
        </div>
      </header>
      <nav className="forum-tabs" aria-label="Categories">
        <button
          type="button"
          className={'ui-chip forum-tab' + (category === 'all' ? ' on' : '')}
          aria-pressed={category === 'all'}
          onClick={() => setCategory('all')}
        >
          All {threads?.length ?? 0}
        </button>
        {CATEGORIES.map((c) => {
          const n = counts.get(c.key) ?? 0;
          return (
            <button
              key={c.key}
              type="button"
              className={'ui-chip forum-tab' + (category === c.key ? ' on' : '')}
              aria-pressed={category === c.key}
              onClick={() => setCategory(c.key)}
            >
              <span className="forum-dot" style={{ background: c.colour }} aria-hidden="true" />
              {c.label}
              {n > 0 && <span className="forum-count">{n}</span>}
            </button>
          );
        })}
      </nav>
      {rights.off && (
        <div className="ui-note ui-note-warn">
          <b>This forum is switched off.</b> An administrator has disabled the forum for the
          company. Existing threads are kept and come back if it is switched on again.
        </div>
      )}
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
      {threads === null ? (
        !error && <p className="ui-dim">Loading threads…</p>
      ) : threads.length === 0 ? (
        <div className="ui-empty ui-empty-box forum-empty">
          <p>
            <b>No threads here yet.</b>
          </p>
          <p>
            Start the first one — a question, a notice, or something the whole company should see.
          </p>
          <div className="ui-toolbar forum-empty-actions">
            {sortButtons}
            {newButton}
          </div>
        </div>
      ) : (
        <ul className="ui-list forum-list">
          {threads.slice(0, drawn).map((t) => (
            <li key={t.id}>
              <button
                type="button"
                className="ui-card forum-row"
                aria-label={t.title}
                onClick={() => onOpen(t.id)}
              >
                <span className="forum-row-head">
                  <CategoryPill category={t.category} />
                  {t.pinned && <span title="Pinned">📌</span>}
                  {t.locked && <span title="Locked">🔒</span>}
                  <span className="forum-row-title">{t.title}</span>
                </span>
                <span className="forum-row-preview">{preview_text(t.preview)}</span>
                <span className="forum-row-meta">
                  <Author name={nameOf(t.author_id)} id={t.author_id} small />
                  <span title="Score">▲ {t.score}</span>
                  <span>{replies_text(t.replies)}</span>
                  <span>{relative_time(t.updated_at || t.created_at)}</span>
                </span>
              </button>
            </li>
          ))}
          {drawn < threads.length && <li ref={markEnd} className="forum-more" aria-hidden="true" />}
        </ul>
      )}
      {dialog && (
        <NewThreadDialog
          onClose={() => setDialog(false)}
          onPosted={(id) => {
            setDialog(false);
            onOpen(id);
          }}
        />
      )}
    </>
  );
}

export default ForumView;
