// Small pieces the scrum tabs share: the story key, the epic tag, the points picker and the
// headline figures.
import { useState, type ReactNode } from 'react';
import { storyOf, type ScrumDocument } from '../../scrum/document';
import { CARD_MEANING, SCALE, pointsText, storyKey } from '../../scrum/stories';
import { change, clock } from './useScrum';

export function KeyTag({
  prefix,
  doc,
  itemId,
}: {
  prefix: string;
  doc: ScrumDocument;
  itemId: string;
}) {
  return <span className="scrum-key">{storyKey(prefix, storyOf(doc, itemId))}</span>;
}

/** A headline figure, its value marked with its name. */
export function Figure(props: {
  label: string;
  name: string;
  warn?: boolean;
  children: ReactNode;
}) {
  return (
    <div className={props.warn ? 'scrum-figure warn' : 'scrum-figure'}>
      <span>{props.label}</span>
      <strong data-figure={props.name}>{props.children}</strong>
    </div>
  );
}

export function EpicTag({ doc, epicId }: { doc: ScrumDocument; epicId: string | null }) {
  const epic = epicId ? doc.epics.find((e) => e.id === epicId) : undefined;
  if (!epic) return null;
  return (
    <span className="scrum-epic" style={{ borderColor: epic.color, color: epic.color }}>
      {epic.name}
    </span>
  );
}

/** The six scale values and a clear button, setting a story's points. */
export function ScaleButtons(props: {
  boardId: string;
  itemId: string;
  points: number | null;
  onDone?: () => void;
}) {
  const set = (points: number | null) => {
    change(props.boardId, {
      type: 'patchStory',
      itemId: props.itemId,
      patch: { points },
      at: clock(),
    });
    props.onDone?.();
  };
  return (
    <span className="scrum-scale">
      {SCALE.map((n) => (
        <button
          key={n}
          type="button"
          className={props.points === n ? 'scrum-card-btn on' : 'scrum-card-btn'}
          title={`${n} — ${CARD_MEANING[String(n)]}`}
          aria-pressed={props.points === n}
          onClick={() => set(n)}
        >
          {n}
        </button>
      ))}
      <button
        type="button"
        className="scrum-card-btn"
        title="Clear the estimate"
        onClick={() => set(null)}
      >
        ✕
      </button>
    </span>
  );
}

export function PointsPicker(props: { boardId: string; itemId: string; points: number | null }) {
  const [open, setOpen] = useState(false);
  return (
    <span className="scrum-points-pick">
      <button
        type="button"
        className="scrum-points"
        aria-label="Story points"
        aria-expanded={open}
        onClick={(e) => {
          e.stopPropagation();
          setOpen(!open);
        }}
      >
        {pointsText(props.points)}
      </button>
      {open ? (
        <span className="scrum-points-menu popup-surface">
          <ScaleButtons {...props} onDone={() => setOpen(false)} />
        </span>
      ) : null}
    </span>
  );
}
