// Planning poker for one story: blind votes recorded seat by seat, the reveal with its spread
// and outliers, re-votes kept as history, and the baseline anchors.
import { useState } from 'react';
import { makeScrumId, type PokerSession } from '../../scrum/document';
import {
  countdown,
  DECK,
  DISCUSS_MS,
  everyoneVoted,
  nearestAnchor,
  pokerOutliers,
  pokerStats,
} from '../../scrum/poker';
import { CARD_MEANING, SCALE, pointsText, storyKey } from '../../scrum/stories';
import type { ScrumCtx } from './context';
import { askForm } from './Dialogs';
import { change, clock, useNow } from './useScrum';

const cardTip = (card: string) => (CARD_MEANING[card] ? `${card} — ${CARD_MEANING[card]}` : card);

function Anchors({
  ctx,
  itemId,
  suggestion,
}: {
  ctx: ScrumCtx;
  itemId: string;
  suggestion: string | null;
}) {
  const { doc } = ctx;
  const near = nearestAnchor(doc, suggestion);
  const pin = async () => {
    const v = await askForm(
      'Pin a baseline anchor',
      [
        {
          key: 'points',
          label: 'Agreed size',
          type: 'select',
          required: true,
          value: '',
          options: [
            { value: '', label: '' },
            ...SCALE.map((n) => ({ value: String(n), label: `${n} — ${CARD_MEANING[String(n)]}` })),
          ],
        },
        {
          key: 'note',
          label: 'What the work was',
          type: 'text',
          required: true,
          placeholder: 'e.g. Add a validation check to one form field',
          hint: 'Describe it plainly. The anchor must survive the story being deleted.',
        },
      ],
      'Pin anchor',
    );
    if (!v) return;
    change(ctx.boardId, {
      type: 'addAnchor',
      anchor: { id: makeScrumId('an'), points: v.points, itemId, note: v.note.trim() },
    });
  };
  return (
    <section className="scrum-panel">
      <div className="scrum-panel-head">
        <h3>Baseline anchors</h3>
        <button type="button" className="btn" onClick={() => void pin()}>
          Pin current story
        </button>
      </div>
      {doc.anchors.length === 0 ? (
        <p className="scrum-muted">
          No anchors yet. Pin one story the team is confident about — a 2 or a 3 works best — and
          every later estimate has something real to be measured against.
        </p>
      ) : (
        <ul className="scrum-anchors">
          {doc.anchors.map((a) => (
            <li key={a.id} className={near?.id === a.id ? 'near' : undefined}>
              <span className="scrum-pts">{a.points}</span> {a.note}
              {near?.id === a.id ? <span className="scrum-sub"> nearest</span> : null}
              <button
                type="button"
                className="scrum-x"
                aria-label="Remove anchor"
                onClick={() => change(ctx.boardId, { type: 'removeAnchor', id: a.id })}
              >
                ✖
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function Rounds({ session }: { session: PokerSession }) {
  if (session.history.length === 0) return null;
  return (
    <div className="scrum-rounds">
      <h4>Earlier rounds</h4>
      <ul>
        {session.history.map((h) => (
          <li key={h.round}>
            Round {h.round}:{' '}
            {h.votes.length ? h.votes.map((v) => `${v.name} ${v.value}`).join('  ·  ') : 'no votes'}
          </li>
        ))}
      </ul>
      <p className="scrum-hint">
        Kept so the team can see the spread narrowing after a discussion. A converging second round
        is evidence the conversation worked.
      </p>
    </div>
  );
}

export function PokerTab({ ctx }: { ctx: ScrumCtx }) {
  const { doc, boardId } = ctx;
  const [chosen, setChosen] = useState<string | null>(null);
  const [seatChoice, setSeatChoice] = useState<string | null>(null);
  const [guest, setGuest] = useState('Me');
  const [peek, setPeek] = useState(false);
  const now = useNow(1000);

  const byRank = [...ctx.stories].sort((a, b) => ctx.story(a.id).rank - ctx.story(b.id).rank);
  if (byRank.length === 0)
    return <p className="ui-empty scrum-empty">No stories on this board yet.</p>;
  const current =
    (chosen && ctx.items.get(chosen)) ||
    byRank.find((i) => ctx.story(i.id).points === null) ||
    byRank[0];
  const s = ctx.story(current.id);
  const session = doc.poker[current.id] ?? null;
  const votes = session?.votes ?? [];
  const revealed = !!session?.revealed;
  const team = doc.team;
  const seats = team.length ? team : [...new Set(votes.map((v) => v.name))];
  const voteOf = (name: string) => votes.find((v) => v.name === name)?.value;
  const seat = team.length
    ? seatChoice && seats.includes(seatChoice)
      ? seatChoice
      : (seats.find((n) => !voteOf(n)) ?? seats[0])
    : guest.trim() || 'Me';
  const stats = pokerStats(session);
  const outliers = revealed ? pokerOutliers(session) : [];
  const quorum = everyoneVoted(doc, session);
  const awaiting = team.length > 0 && !quorum;

  const tap = (card: string) => {
    if (revealed) return;
    if (voteOf(seat) === card) {
      change(boardId, { type: 'pokerWithdraw', itemId: current.id, name: seat });
      return;
    }
    change(boardId, {
      type: 'pokerVote',
      itemId: current.id,
      name: seat,
      value: card,
      at: clock(),
    });
    const next = seats.find((n) => n !== seat && !voteOf(n));
    if (team.length && next) setSeatChoice(next);
  };
  const reveal = () =>
    change(boardId, {
      type: 'pokerReveal',
      itemId: current.id,
      discussUntil: pokerOutliers({ ...(session as PokerSession) }).length
        ? clock() + DISCUSS_MS
        : null,
    });

  const discussing = revealed && session?.discussUntil && session.discussUntil > now;

  return (
    <div className="scrum-poker">
      <div className="scrum-poker-main">
        <section className="scrum-panel scrum-poker-story">
          <div className="scrum-panel-head">
            <div>
              <span className="scrum-key">{storyKey(ctx.prefix, s)}</span>
              <h3>{current.name}</h3>
            </div>
            <button type="button" className="btn" onClick={() => ctx.openStory(current.id)}>
              Open story
            </button>
          </div>
          <p className="scrum-preview">
            As a {s.asA || '…'} I want to {s.iWant || '…'} so that {s.soThat || '…'}
          </p>
          {s.criteria.length || s.acceptance ? (
            <ul className="scrum-gwt-list">
              {s.criteria.map((c) => (
                <li key={c.id}>
                  <b>Given</b> {c.given} <b>When</b> {c.when} <b>Then</b> {c.then}
                </li>
              ))}
              {s.acceptance ? <li>{s.acceptance}</li> : null}
            </ul>
          ) : (
            <p className="scrum-muted">
              None written. A story with no testable criteria cannot be sized honestly — open it and
              add Given / When / Then first.
            </p>
          )}
          <label className="ui-row scrum-row">
            <span className="scrum-sub">Estimate a different story</span>
            <select
              aria-label="Estimate a different story"
              value={current.id}
              onChange={(e) => {
                setChosen(e.target.value);
                setSeatChoice(null);
              }}
            >
              {byRank.map((i) => {
                const st = ctx.story(i.id);
                return (
                  <option key={i.id} value={i.id}>
                    {storyKey(ctx.prefix, st)} — {i.name}
                    {st.points !== null ? ` (${pointsText(st.points)})` : ''}
                  </option>
                );
              })}
            </select>
          </label>
        </section>

        <section className="scrum-panel">
          <div className="scrum-panel-head">
            <h3>Table</h3>
            <span className="scrum-sub">
              {team.length ? `${votes.length} / ${team.length} voted` : `${votes.length} voted`}
            </span>
          </div>
          {team.length === 0 ? (
            <p className="scrum-hint">
              No team members named yet — add them under Sprints, and voting becomes blind until
              everyone has played a card.
            </p>
          ) : null}
          <div className="scrum-seats">
            {seats.map((name) => {
              const v = voteOf(name);
              const mark = outliers.find((o) => o.name === name);
              return (
                <div key={name} className={mark ? `scrum-seat ${mark.side}` : 'scrum-seat'}>
                  <span className="scrum-seat-card">
                    {v === undefined ? '–' : revealed || peek ? v : '•'}
                  </span>
                  <span>{name}</span>
                  {mark ? <span className="scrum-outlier">{mark.side}</span> : null}
                </div>
              );
            })}
          </div>
          <label className="ui-row scrum-row">
            <span className="scrum-sub">Recording for</span>
            {team.length ? (
              <select
                value={seat}
                disabled={revealed}
                onChange={(e) => setSeatChoice(e.target.value)}
              >
                {seats.map((n) => (
                  <option key={n} value={n}>
                    {n}
                    {voteOf(n) ? '  ✓ played' : ''}
                  </option>
                ))}
              </select>
            ) : (
              <input
                aria-label="Recording for"
                value={guest}
                disabled={revealed}
                onChange={(e) => setGuest(e.target.value)}
              />
            )}
          </label>
          <div className="scrum-deck">
            {DECK.map((card) => (
              <button
                key={card}
                type="button"
                className={voteOf(seat) === card ? 'scrum-deck-card on' : 'scrum-deck-card'}
                title={cardTip(card)}
                disabled={revealed}
                onClick={() => tap(card)}
              >
                {card}
              </button>
            ))}
          </div>
          <p className="scrum-hint">
            Tap the card {seat.split(/\s+/)[0]} played. Tapping it again clears it.
          </p>
          <div className="ui-row scrum-row">
            <label>
              <input type="checkbox" checked={peek} onChange={(e) => setPeek(e.target.checked)} />{' '}
              Show entries before reveal
            </label>
            <span className="scrum-grow" />
            <button
              type="button"
              className="btn btn-primary"
              disabled={votes.length === 0 || revealed || awaiting}
              title={
                awaiting ? 'Votes stay hidden until everyone has played' : 'Reveal all at once'
              }
              onClick={reveal}
            >
              {awaiting ? 'Reveal (awaiting quorum)' : 'Reveal'}
            </button>
            <button
              type="button"
              className="btn"
              disabled={votes.length === 0}
              onClick={() =>
                change(boardId, { type: 'pokerReset', itemId: current.id, at: clock() })
              }
            >
              Reset
            </button>
          </div>
          {revealed && session ? (
            <div className="scrum-result">
              <p className="scrum-stats">
                <span>Spread {stats.spread}</span> <span>Mean {stats.mean.toFixed(1)}</span>{' '}
                <span>Std dev {stats.std.toFixed(2)}</span>
              </p>
              <p>
                {outliers.length === 0
                  ? stats.suggestion !== null
                    ? `Consensus at ${stats.suggestion}.`
                    : ''
                  : `${outliers.length} ${outliers.length === 1 ? 'outlier' : 'outliers'} beyond one standard deviation — hear them before re-voting.`}
              </p>
              {discussing ? (
                <p className="scrum-countdown">
                  {countdown(session.discussUntil as number, now)} discussion
                </p>
              ) : null}
              <div className="ui-row scrum-row">
                {stats.suggestion !== null ? (
                  <button
                    type="button"
                    className="btn btn-primary"
                    onClick={() =>
                      change(boardId, {
                        type: 'pokerAccept',
                        itemId: current.id,
                        card: stats.suggestion as string,
                        at: clock(),
                      })
                    }
                  >
                    Accept {stats.suggestion} points
                  </button>
                ) : null}
                <button
                  type="button"
                  className="btn"
                  title="Clear the table and play another round, keeping this round in the history"
                  onClick={() => change(boardId, { type: 'pokerRevote', itemId: current.id })}
                >
                  Re-vote (round {session.round + 1})
                </button>
              </div>
            </div>
          ) : null}
          {session ? <Rounds session={session} /> : null}
          <p className="scrum-hint">
            The suggestion is the highest card played, not the mean. A mean invents a number nobody
            chose and quietly discards the pessimist&apos;s information.
          </p>
        </section>
      </div>
      <Anchors ctx={ctx} itemId={current.id} suggestion={stats.suggestion} />
    </div>
  );
}
