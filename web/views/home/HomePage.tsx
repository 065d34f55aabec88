// The home page: keeps the loaded data fresh, computes the statistics once per load, and draws
// the card grid of a scope. The Programmes page draws its own content through the same grid.
import { useEffect, useMemo, useReducer, useState, type ReactNode } from 'react';
import { useBoard } from '../../board/board';
import { readTracking, trackingKey, useTrackingStore } from '../../board/completion';
import { COVER_EVENT, loadUploadedCovers } from '../../board/covers';
import type { BoardBundle } from '../../board/types';
import { onCardsRegistered, programmesPageRenderer, type CardContext } from './cards/extra';
import { longDay, goTo } from './cards/parts';
import { greetingFor, newProject, newTask } from './cards/summaryCards';
import { renderCard } from './cards/render';
import { WidgetGrid } from './grid/WidgetGrid';
import { ALL_SCOPE } from './grid/layout';
import type { GridMode } from './grid/catalogue';
import { follow_live_events, nudgeCards } from './liveNudge';
import { myWorkItems, type Me } from './mywork';
import { noProjectsText, type SharedWork } from './emptyHome';
import type { HomeTeam } from './teamTasks';
import { BULLETIN_MS, loadHome, RELOAD_MS, useHomeData, type HomeData } from './loader';
import { projectStats, summarise, type PersonDirectory, type ProjectStats } from './stats';
import { is_signed_in } from '../../team-server/serverTransport';
import './home.css';

// Statistics per bundle, kept while the bundle object and the tracking settings stay the same.
const statsCache = new WeakMap<BoardBundle, { key: string; stats: ProjectStats }>();

// Everyone named on any loaded board, once per set of bundles; the same names give the same
// directory, so the kept statistics stay valid while more boards arrive.
const directories = new WeakMap<readonly BoardBundle[], PersonDirectory>();
let lastDirectory: PersonDirectory = new Map();
function directoryOf(bundles: readonly BoardBundle[]): PersonDirectory {
  let dir = directories.get(bundles);
  if (!dir) {
    const names = new Map<string, string>();
    for (const b of bundles) for (const p of b.people) if (p.name) names.set(p.id, p.name);
    const same =
      names.size === lastDirectory.size &&
      [...names].every(([id, name]) => lastDirectory.get(id) === name);
    dir = same ? lastDirectory : (lastDirectory = names);
    directories.set(bundles, dir);
  }
  return dir;
}

export function statsOf(data: HomeData, trackingVersion: number): ProjectStats[] {
  const directory = directoryOf(data.bundles);
  const key = `${data.at}:${trackingVersion}:${directory.size}`;
  const t0 = performance.now();
  const out = data.bundles.map((b) => {
    const hit = statsCache.get(b);
    if (hit && hit.key === key) return hit.stats;
    const stats = projectStats(b, readTracking(trackingKey(b.board.id)), data.at, directory);
    statsCache.set(b, { key, stats });
    return stats;
  });
  // The benchmark reads this mark.
  performance.measure?.('velora.home-stats', { start: t0, end: performance.now() });
  return out;
}

/** Every loaded project's statistics, recomputed only when the data or tracking change. */
export function useProjectStats(): { data: HomeData | null; projects: ProjectStats[] } {
  const data = useHomeData((s) => s.data);
  const tracking = useTrackingStore((s) => s.version);
  const boards = useBoard((s) => s.boards);
  const projects = useMemo(() => {
    if (!data) return [];
    const all = statsOf(data, tracking);
    // A project deleted or archived since the last load drops out at once.
    if (boards.length === 0) return all;
    const live = new Set(boards.filter((b) => !b.archived).map((b) => b.id));
    return all.filter((p) => live.has(p.board.id));
  }, [data, tracking, boards]);
  return { data, projects };
}

/** Keeps the home data fresh while mounted: timers, focus and visibility. */
export function useHomeLoader(): void {
  const boardCount = useBoard((s) => s.boards.length);
  const bundle = useBoard((s) => s.bundle);
  const view = useBoard((s) => s.view);
  useEffect(() => {
    void loadHome();
  }, [boardCount, bundle, view]);
  useEffect(() => {
    const load = () => void loadHome();
    const onVisible = () => {
      if (document.visibilityState === 'visible') load();
    };
    window.addEventListener('focus', load);
    document.addEventListener('visibilitychange', onVisible);
    const reload = setInterval(load, RELOAD_MS);
    const bulletin = setInterval(() => {
      if (document.visibilityState === 'visible') nudgeCards();
    }, BULLETIN_MS);
    const stopLive = follow_live_events();
    return () => {
      stopLive();
      window.removeEventListener('focus', load);
      document.removeEventListener('visibilitychange', onVisible);
      clearInterval(reload);
      clearInterval(bulletin);
    };
  }, []);
}

export interface HomeGridProps {
  scope: string;
  mode: GridMode;
  /** The boards in scope; all loaded boards when absent. */
  boardIds?: readonly string[];
  programmeId?: string;
  greeting?: CardContext['greeting'];
  myTasks?: ReactNode;
  /** The signed-in user, as people cells name them; none in local mode. */
  me?: Me | null;
  team?: HomeTeam;
  /** A card title in place of the catalogue label (a programme's "Budget"). */
  titleOf?: (key: string) => string | undefined;
}

/** The card grid over a scope's projects. */
export function HomeGrid({
  scope,
  mode,
  boardIds,
  programmeId,
  greeting,
  myTasks,
  me = null,
  team,
  titleOf,
}: HomeGridProps) {
  const { data, projects } = useProjectStats();
  // Cards registered by other modules redraw the grid when they arrive, and so does a changed
  // project cover.
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => onCardsRegistered(redraw), []);
  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key.startsWith('velora.cover.')) redraw();
    };
    window.addEventListener(COVER_EVENT, redraw);
    window.addEventListener('storage', onStorage);
    void loadUploadedCovers();
    return () => {
      window.removeEventListener(COVER_EVENT, redraw);
      window.removeEventListener('storage', onStorage);
    };
  }, []);
  const idKey = boardIds ? [...boardIds].join('\n') : null;
  const inScope = useMemo(() => {
    if (idKey === null) return projects;
    const ids = new Set(idKey.split('\n'));
    return projects.filter((p) => ids.has(p.board.id));
  }, [projects, idKey]);
  const summary = useMemo(
    () => summarise(inScope, data?.raid ?? new Map(), data?.drift ?? new Map(), data?.at ?? 0),
    [inScope, data],
  );
  const myWork = useMemo(() => myWorkItems(data?.bundles ?? [], me), [data, me]);
  if (!data) return null;
  const ctx: CardContext = {
    myWork,
    mode,
    scope,
    programmeId,
    allProjects: projects,
    summary,
    raid: data.raid,
    now: data.at,
    greeting,
    myTasks,
    team,
  };
  // On a programme's page the budget card covers that programme alone.
  const cardTitle =
    titleOf ??
    ((key: string) => (mode === 'programme' && key === 'pbudget' ? 'Budget' : undefined));
  return (
    <WidgetGrid
      scope={scope}
      mode={mode}
      renderCard={(key) => renderCard(key, ctx)}
      titleOf={cardTitle}
    />
  );
}

function Loading() {
  return (
    <div className="hp-loading" role="status">
      <span className="hp-loading-icon">⏳</span>
      <p>Building your dashboard…</p>
    </div>
  );
}

function NoProjects({
  greeting,
  myTasks,
  shared = null,
}: Pick<HomeGridProps, 'greeting' | 'myTasks'> & { shared?: SharedWork | null }) {
  const [now] = useState(() => Date.now());
  const g = greeting ?? { text: greetingFor(now), name: '' };
  return (
    <div className="hp-empty">
      <p className="hc-dim">Welcome · {longDay(now)}</p>
      <h2>
        {g.text}
        {g.name ? `, ${g.name}` : ''}
      </h2>
      <p>{noProjectsText(is_signed_in(), shared)}</p>
      <div className="hc-buttons">
        <button type="button" className="btn btn-primary" onClick={newProject}>
          New project
        </button>
        <button type="button" className="btn" onClick={newTask}>
          New task
        </button>
        {shared && shared.items > 0 ? (
          <button type="button" className="btn" onClick={() => goTo('mywork')}>
            Open my work
          </button>
        ) : (
          <button type="button" className="btn" onClick={() => goTo('notes')}>
            Open notes
          </button>
        )}
      </div>
      <section className="hg-card hp-mytasks" data-widget="mytasks">
        <h3 className="hg-title">My tasks</h3>
        {myTasks ?? null}
        <button type="button" className="hc-link" onClick={() => goTo('tasks')}>
          View all ›
        </button>
      </section>
    </div>
  );
}

// The backend did not answer the project list: saying "no projects" would be untrue.
function Unreachable({ reason }: { reason: string }) {
  const [busy, setBusy] = useState(false);
  return (
    <div className="hp-empty" role="alert">
      <h2>Velora's backend cannot be reached</h2>
      <p>
        Your projects could not be read, so none are shown. Nothing has been lost: they appear here
        again once the backend answers.
      </p>
      {reason ? <p className="hc-dim">The request failed with: {reason}</p> : null}
      <div className="hc-buttons">
        <button
          type="button"
          className="btn btn-primary"
          disabled={busy}
          onClick={() => {
            setBusy(true);
            void loadHome(true).finally(() => setBusy(false));
          }}
        >
          {busy ? 'Trying…' : 'Try again'}
        </button>
      </div>
    </div>
  );
}

export interface HomePageProps {
  mode: 'home' | 'programmes';
  greeting?: CardContext['greeting'];
  myTasks?: ReactNode;
  me?: Me | null;
  team?: HomeTeam;
}

export function HomePage({ mode, greeting, myTasks, me, team }: HomePageProps) {
  useHomeLoader();
  const data = useHomeData((s) => s.data);
  const programmesError = useHomeData((s) => s.programmesError);
  const boardsError = useHomeData((s) => s.boardsError);
  const own = useHomeData((s) => s.ownBoards);
  const ownIds = useMemo(
    () =>
      data && own ? data.bundles.filter((b) => own.has(b.board.id)).map((b) => b.board.id) : null,
    [data, own],
  );
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => onCardsRegistered(redraw), []);
  let body: ReactNode;
  if (!data) body = <Loading />;
  else if (mode === 'programmes') {
    // The programmes module draws this page once it has registered it.
    const page = programmesPageRenderer();
    body = page ? page() : <h2>Programmes</h2>;
  } else if (data.bundles.length === 0 && boardsError !== null)
    body = <Unreachable reason={boardsError} />;
  else if (data.bundles.length === 0 || ownIds?.length === 0)
    body = (
      <NoProjects
        greeting={greeting}
        myTasks={myTasks}
        shared={{
          projects: data.bundles.length,
          items: myWorkItems(data.bundles, me ?? null).length,
        }}
      />
    );
  else
    body = (
      <HomeGrid
        scope={ALL_SCOPE}
        mode="home"
        boardIds={ownIds ?? undefined}
        greeting={greeting}
        myTasks={myTasks}
        me={me}
        team={team}
      />
    );
  return (
    <section className="hp" data-view-module="HomeView" data-mode={mode}>
      {programmesError && boardsError === null ? (
        <p className="hp-error">Programmes: {programmesError}</p>
      ) : null}
      {body}
    </section>
  );
}
