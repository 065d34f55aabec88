// The scrum workspace over the open board: a frame of tabs over the board's scrum document.
import { useEffect, useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import type { Item } from '../../board/types';
import { storyOf, type Story } from '../../scrum/document';
import { snapshotRemaining } from '../../scrum/operations';
import { remainingPoints } from '../../scrum/sprints';
import { activeSprint, sprintChip, storyKeyPrefix } from '../../scrum/stories';
import { startScrumSync, watchScrumDocument } from '../../scrum/sync';
import { BacklogTab } from './Backlog';
import { BurndownTab } from './Burndown';
import type { ScrumCtx } from './context';
import { ScrumDialogHost } from './Dialogs';
import { HelpDialog } from './Help';
import { TABS, type TabKey } from './help';
import { PokerTab } from './Poker';
import { SprintBoardTab } from './SprintBoard';
import { SprintsTab } from './Sprints';
import { StoryEditor } from './StoryEditor';
import { change, useNow, useScrumDocument } from './useScrum';
import { VelocityTab } from './Velocity';
import './scrum.css';

// The hooks go in when this module loads (the shell preloads it shortly after start), and any
// board left with unsent changes by an earlier session pushes at once.
startScrumSync();

export function ScrumView() {
  const bundle = useBoard((s) => s.bundle);
  const boardId = bundle?.board.id ?? null;
  const { doc, at: readAt } = useScrumDocument(boardId);
  const now = Math.max(useNow(30_000), readAt);
  const [tab, setTab] = useState<TabKey>('board');
  const [help, setHelp] = useState<TabKey | null>(null);
  const [editing, setEditing] = useState<string | null>(null);

  useEffect(() => {
    if (!boardId) return;
    return watchScrumDocument(boardId);
  }, [boardId]);

  const stories = useMemo<Item[]>(
    () =>
      (bundle?.items ?? [])
        .filter((i) => i.parent_id === null && i.deleted_at === null)
        .sort((a, b) => a.pos - b.pos),
    [bundle],
  );

  // Stories with an entry but no key get their numbers.
  const unkeyed = doc
    ? stories.filter((i) => doc.stories[i.id] && doc.stories[i.id].keyNum === null).map((i) => i.id)
    : [];
  const unkeyedText = unkeyed.join(',');
  useEffect(() => {
    if (boardId && unkeyedText)
      change(boardId, { type: 'assignKeys', itemIds: unkeyedText.split(',') });
  }, [boardId, unkeyedText]);

  // Today's remaining points of the running sprint, recorded when shown and when they change.
  const running = doc ? activeSprint(doc) : undefined;
  const remaining = doc && running ? remainingPoints(doc, running.id) : null;
  useEffect(() => {
    if (boardId && running && remaining !== null) snapshotRemaining(boardId, running.id, remaining);
  }, [boardId, running?.id, remaining]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!bundle || !boardId || !doc) {
    return (
      <section className="scrum" data-view-module="ScrumView">
        <p className="ui-empty scrum-empty">Open a project to use Scrum.</p>
      </section>
    );
  }

  const read = new Map<string, Story>();
  const story = (id: string) => {
    let s = read.get(id);
    if (!s) read.set(id, (s = storyOf(doc, id)));
    return s;
  };
  const ctx: ScrumCtx = {
    boardId,
    boardName: bundle.board.name,
    doc,
    now,
    stories,
    items: new Map(stories.map((i) => [i.id, i])),
    story,
    prefix: storyKeyPrefix(bundle.board.name),
    openStory: setEditing,
    goTab: setTab,
  };

  return (
    <section className="scrum" data-view-module="ScrumView">
      <header className="scrum-head">
        <nav className="scrum-tabs" role="tablist">
          {TABS.map(([key, icon, title]) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={tab === key}
              className={tab === key ? 'scrum-tab on' : 'scrum-tab'}
              onClick={() => setTab(key)}
            >
              <span aria-hidden="true">{icon}</span> {title}
            </button>
          ))}
        </nav>
        <button
          type="button"
          className="scrum-help-btn"
          title="How this works"
          aria-label="How this works"
          onClick={() => setHelp(tab)}
        >
          ?
        </button>
        <span className={running ? 'scrum-chip on' : 'scrum-chip'}>{sprintChip(doc, now)}</span>
      </header>
      <div className="scrum-body">
        {tab === 'backlog' ? <BacklogTab ctx={ctx} /> : null}
        {tab === 'poker' ? <PokerTab ctx={ctx} /> : null}
        {tab === 'board' ? <SprintBoardTab ctx={ctx} /> : null}
        {tab === 'burndown' ? <BurndownTab ctx={ctx} /> : null}
        {tab === 'velocity' ? <VelocityTab ctx={ctx} /> : null}
        {tab === 'sprints' ? <SprintsTab ctx={ctx} /> : null}
      </div>
      {editing && ctx.items.has(editing) ? (
        <StoryEditor ctx={ctx} itemId={editing} onClose={() => setEditing(null)} />
      ) : null}
      {help ? <HelpDialog topic={help} onClose={() => setHelp(null)} /> : null}
      <ScrumDialogHost />
    </section>
  );
}
