// Small pieces the forum's list and thread pages share.
import type { CSSProperties } from 'react';
import { Avatar } from '../../ui/Avatar';
import { category_of, pill_text_colour } from './logic';

export function CategoryPill({ category }: { category: string }) {
  const c = category_of(category);
  return (
    <span
      className="forum-pill"
      style={
        {
          '--pill': pill_text_colour(c.colour),
          background: c.colour + '24',
          borderColor: c.colour + '66',
        } as CSSProperties
      }
    >
      {c.label}
    </span>
  );
}

/** The author's avatar and name. */
export function Author({ name, id, small }: { name: string; id?: string; small?: boolean }) {
  return (
    <span className={'forum-author' + (small ? ' small' : '')}>
      <Avatar name={name} id={id || null} size={small ? 20 : 26} />
      <span className="forum-author-name">{name}</span>
    </span>
  );
}

export function VoteArrows({
  score,
  myVote,
  onVote,
  label,
}: {
  score: number;
  myVote: number;
  onVote: (direction: 1 | -1) => void;
  label: string;
}) {
  return (
    <div className="forum-votes" role="group" aria-label={'Votes on ' + label}>
      <button
        type="button"
        className={'forum-vote' + (myVote === 1 ? ' on' : '')}
        aria-pressed={myVote === 1}
        aria-label="Vote up"
        onClick={() => onVote(1)}
      >
        ▲
      </button>
      <span className="forum-score" title="Score">
        {score}
      </span>
      <button
        type="button"
        className={'forum-vote' + (myVote === -1 ? ' on down' : '')}
        aria-pressed={myVote === -1}
        aria-label="Vote down"
        onClick={() => onVote(-1)}
      >
        ▼
      </button>
    </div>
  );
}
