// A thread's poll: one button per option with its share; one vote is sent at a time and the
// server's poll replaces the shown one.
import { useRef, useState } from 'react';
import { vote_poll } from '../../team-server/forum';
import type { Poll } from '../../team-server/forumRecords';
import { message_of } from '../teamserver/formParts';
import { poll_choice, poll_share, voters_text } from './logic';

export function PollBox({
  threadId,
  poll,
  onPoll,
}: {
  threadId: string;
  poll: Poll;
  onPoll: (p: Poll | null) => void;
}) {
  const [error, setError] = useState('');
  const sending = useRef(false);
  const all = poll.options.map((o) => o.votes);

  const choose = async (optionId: string) => {
    if (sending.current) return;
    sending.current = true;
    const chosen = poll.options.filter((o) => o.mine).map((o) => o.id);
    try {
      onPoll(await vote_poll(threadId, poll_choice(chosen, optionId, poll.multi)));
      setError('');
    } catch (e) {
      setError(message_of(e, 'Your vote was not saved.'));
    } finally {
      sending.current = false;
    }
  };

  return (
    <div className="ui-card ui-card-pad forum-poll">
      <div className="forum-poll-head">
        <b>{poll.multi ? 'Poll - choose any' : 'Poll - choose one'}</b>
        <span className="ui-dim">{voters_text(poll.voters)}</span>
      </div>
      {poll.options.map((o) => {
        const share = poll_share(o.votes, poll.voters, all);
        return (
          <button
            key={o.id}
            type="button"
            className={'forum-poll-option' + (o.mine ? ' mine' : '')}
            aria-pressed={o.mine}
            onClick={() => void choose(o.id)}
          >
            <span className="forum-poll-bar" style={{ width: share + '%' }} aria-hidden="true" />
            <span className="forum-poll-label">{o.label}</span>
            <span className="forum-poll-count">
              {o.votes} · {share}%
            </span>
          </button>
        );
      })}
      {!poll.my_choices && <p className="ui-hint">Tap an option to vote.</p>}
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
