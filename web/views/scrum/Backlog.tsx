// The story map (epics across the top, their stories beneath) and the ordered product backlog.
import { useState } from 'react';
import { useBoard } from '../../board/board';
import { makeScrumId } from '../../scrum/document';
import { activeSprint, colourAt, moveBefore, pointsText, readiness } from '../../scrum/stories';
import type { ScrumCtx } from './context';
import { askForm } from './Dialogs';
import { EpicTag, KeyTag, PointsPicker } from './StoryBits';
import { change, clock } from './useScrum';

function StoryMap({ ctx }: { ctx: ScrumCtx }) {
  const { doc } = ctx;
  const addEpic = async () => {
    const v = await askForm(
      'New epic',
      [
        {
          key: 'name',
          label: 'Epic name',
          type: 'text',
          required: true,
          placeholder: 'Checkout & payments',
        },
      ],
      'Create epic',
    );
    if (!v) return;
    change(ctx.boardId, {
      type: 'addEpic',
      id: makeScrumId('ep'),
      name: v.name,
      color: colourAt(doc.epics.length),
    });
  };
  return (
    <section className="scrum-panel">
      <div className="scrum-panel-head">
        <div>
          <h3>Story map</h3>
          <p className="scrum-sub">Features across the top, stories beneath</p>
        </div>
        <button type="button" className="btn" onClick={() => void addEpic()}>
          + Epic
        </button>
      </div>
      {doc.epics.length === 0 ? (
        <p className="scrum-muted">
          No epics yet. An epic groups stories that deliver one coherent slice of user value — add a
          few and the map fills in.
        </p>
      ) : (
        <div className="scrum-map">
          {doc.epics.map((epic) => {
            const mine = ctx.stories
              .filter((i) => ctx.story(i.id).epicId === epic.id)
              .sort((a, b) => ctx.story(a.id).rank - ctx.story(b.id).rank);
            const points = mine.reduce((n, i) => n + (ctx.story(i.id).points ?? 0), 0);
            const done = mine.filter((i) => ctx.story(i.id).state === 'done').length;
            return (
              <div key={epic.id} className="scrum-epic-col" data-epic={epic.name}>
                <div className="scrum-epic-head" style={{ borderTopColor: epic.color }}>
                  <strong>{epic.name}</strong>
                  <span className="scrum-sub">
                    {mine.length} · {points} pts
                  </span>
                  <span className="scrum-bar" aria-label={`${done} of ${mine.length} done`}>
                    <span
                      style={{
                        width: `${mine.length ? (done / mine.length) * 100 : 0}%`,
                        background: epic.color,
                      }}
                    />
                  </span>
                </div>
                {mine.length === 0 ? (
                  <p className="scrum-muted">No stories</p>
                ) : (
                  mine.map((i) => (
                    <button
                      key={i.id}
                      type="button"
                      className="scrum-map-story"
                      title={i.name}
                      onClick={() => ctx.openStory(i.id)}
                    >
                      <KeyTag prefix={ctx.prefix} doc={doc} itemId={i.id} />
                      <span className="scrum-map-name">{i.name}</span>
                      <span className="scrum-pts">{pointsText(ctx.story(i.id).points)}</span>
                    </button>
                  ))
                )}
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}

export function BacklogTab({ ctx }: { ctx: ScrumCtx }) {
  const { doc, boardId } = ctx;
  const [dragId, setDragId] = useState<string | null>(null);
  const running = activeSprint(doc);
  // Without a running sprint, backlog stories go into the newest sprint still being planned;
  // its start then guards an empty or unestimated commitment.
  const planning = running
    ? undefined
    : [...doc.sprints]
        .filter((s) => s.state === 'planning')
        .sort((a, b) => b.startAt - a.startAt)[0];
  const target = running ?? planning;

  const backlog = ctx.stories
    .filter((i) => ctx.story(i.id).sprintId === null)
    .sort((a, b) => ctx.story(a.id).rank - ctx.story(b.id).rank);
  const missing = new Map(backlog.map((i) => [i.id, readiness(doc, ctx.story(i.id))]));
  const ready = backlog.filter((i) => missing.get(i.id)?.length === 0);
  const refine = backlog.filter((i) => (missing.get(i.id)?.length ?? 0) > 0);

  const addStory = async () => {
    const v = await askForm(
      'New story',
      [
        {
          key: 'title',
          label: 'Story title',
          type: 'text',
          required: true,
          placeholder: 'Customer can pay with Apple Pay',
        },
        {
          key: 'epic',
          label: 'Epic',
          type: 'select',
          options: [
            { value: '', label: 'No epic' },
            ...doc.epics.map((e) => ({ value: e.id, label: e.name })),
          ],
        },
      ],
      'Create story',
    );
    if (!v) return;
    const store = useBoard.getState();
    const group = [...(store.bundle?.groups ?? [])].sort((a, b) => a.pos - b.pos)[0];
    if (!group) {
      store.say('Add a group to this board first');
      return;
    }
    const id = await store.addItem(group.id, v.title.trim());
    if (!id) return;
    change(boardId, { type: 'newStory', itemId: id, epicId: v.epic || null, at: clock() });
    ctx.openStory(id);
  };

  const pull = async (itemId: string, name: string) => {
    if (!target) return;
    if (target.state !== 'active') {
      change(boardId, {
        type: 'pullIntoSprint',
        itemId,
        sprintId: target.id,
        event: null,
        at: clock(),
      });
      return;
    }
    const v = await askForm(
      'Add to the running sprint',
      [
        {
          key: 'why',
          label: 'Why is this being added?',
          type: 'textarea',
          required: true,
          placeholder: 'Blocking a customer release',
        },
        {
          key: 'by',
          label: 'Who is adding it?',
          type: 'text',
          required: true,
          value: 'Scrum Master',
        },
      ],
      'Add and log scope change',
    );
    if (!v) return;
    const at = clock();
    change(boardId, {
      type: 'pullIntoSprint',
      itemId,
      sprintId: target.id,
      at,
      event: {
        id: makeScrumId('ev'),
        sprintId: target.id,
        at,
        kind: 'add',
        itemId,
        itemName: name,
        delta: ctx.story(itemId).points ?? 0,
        by: v.by.trim() || 'Unknown',
        why: v.why.trim() || 'No reason given',
      },
    });
  };

  const drop = (targetId: string) => {
    const from = dragId;
    setDragId(null);
    if (!from || from === targetId) return;
    const order = moveBefore(
      backlog.map((i) => i.id),
      from,
      targetId,
    );
    change(boardId, { type: 'rerank', itemIds: order, at: clock() });
  };

  const card = (id: string) => {
    const item = ctx.items.get(id);
    if (!item) return null;
    const s = ctx.story(id);
    const lacks = missing.get(id) ?? [];
    return (
      <li
        key={id}
        className={dragId === id ? 'scrum-bl-card dragging' : 'scrum-bl-card'}
        data-item-id={id}
        draggable
        onDragStart={(e) => {
          e.dataTransfer.setData('text/plain', id);
          e.dataTransfer.effectAllowed = 'move';
          setDragId(id);
        }}
        onDragEnd={() => setDragId(null)}
        onDragOver={(e) => {
          if (dragId && dragId !== id) e.preventDefault();
        }}
        onDrop={(e) => {
          e.preventDefault();
          drop(id);
        }}
      >
        <KeyTag prefix={ctx.prefix} doc={doc} itemId={id} />
        <button
          type="button"
          className="scrum-link scrum-bl-name"
          onClick={() => ctx.openStory(id)}
        >
          {item.name}
        </button>
        <EpicTag doc={doc} epicId={s.epicId} />
        {s.blocked ? (
          <span className="scrum-blocked" title={s.blockedWhy || 'Blocked'}>
            ⛔ Blocked
          </span>
        ) : null}
        {lacks.length ? (
          <span className="scrum-lack" title={lacks.join(' · ')}>
            {lacks[0]}
          </span>
        ) : null}
        <span className="scrum-grow" />
        {target && (target.state !== 'active' || lacks.length === 0) ? (
          <button
            type="button"
            className="btn scrum-pull"
            title={`Pull into ${target.name}`}
            onClick={() => void pull(id, item.name)}
          >
            → Sprint
          </button>
        ) : null}
        <PointsPicker boardId={boardId} itemId={id} points={s.points} />
      </li>
    );
  };

  return (
    <div className="scrum-backlog">
      <StoryMap ctx={ctx} />
      <section className="scrum-panel">
        <div className="scrum-panel-head">
          <div>
            <h3>Product backlog</h3>
            <p className="scrum-sub">{backlog.length} stories · drag to reorder</p>
          </div>
          <button type="button" className="btn btn-primary" onClick={() => void addStory()}>
            + Story
          </button>
        </div>
        {backlog.length === 0 ? (
          <p className="scrum-muted">
            The backlog is empty. Every item on this board is already committed to a sprint.
          </p>
        ) : (
          <ul className="scrum-bl-list ui-list">
            {ready.map((i) => card(i.id))}
            <li className="scrum-dor" aria-label="Definition of Ready">
              <strong>Definition of Ready</strong>
              <span className="scrum-sub">
                {ready.length} ready · {refine.length} need refinement
              </span>
            </li>
            {refine.map((i) => card(i.id))}
          </ul>
        )}
      </section>
    </div>
  );
}
