// The Programmes page as the shell shows it, and the programme cards the home grid draws:
// both read the home view's loaded projects.
import { useEffect, useMemo, type ReactNode } from 'react';
import { CellIndex } from '../../../board/cellIndex';
import { readTracking, trackingKey, useTrackingStore } from '../../../board/completion';
import type { BoardBundle, Id } from '../../../board/types';
import { WidgetGrid } from '../grid';
import { loadHome, useHomeData } from '../loader';
import { projectStats } from '../stats';
import { BudgetCard } from './BudgetCard';
import { RoadmapChart } from './RoadmapChart';
import {
  ProgrammesCard,
  ProgrammesView,
  openProgramme,
  type ProgrammeData,
} from './ProgrammesView';
import { factsOf, markedMilestones } from './facts';
import { programmeFigures, type Programme, type ProjectFacts } from './figures';
import { activeProgrammes, useProgrammes } from './store';

const factsCache = new WeakMap<BoardBundle, { version: number; facts: ProjectFacts }>();

function factsFor(bundle: BoardBundle, now: number, version: number): ProjectFacts {
  const hit = factsCache.get(bundle);
  if (hit && hit.version === version) return hit.facts;
  const cells = CellIndex.of(bundle.cells);
  const stats = projectStats(bundle, readTracking(trackingKey(bundle.board.id)), now, cells);
  const facts = factsOf(stats, markedMilestones(bundle));
  factsCache.set(bundle, { version, facts });
  return facts;
}

/** The loaded projects as the programme pages read them, recomputed when the bundles change. */
export function useProgrammeData(): ProgrammeData & { now: number } {
  const data = useHomeData((s) => s.data);
  const version = useTrackingStore((s) => s.version);
  useEffect(() => {
    void loadHome();
  }, []);
  return useMemo(() => {
    // Before the first load nothing is drawn that reads the time.
    const now = data?.at ?? 0;
    return {
      projects: (data?.bundles ?? []).map((b) => factsFor(b, now, version)),
      raid: data?.raid ?? new Map<Id, never[]>(),
      ready: data !== null,
      now,
    };
  }, [data, version]);
}

/** A programme dashboard card of this module, or null for the home view's own cards. */
export function programmeCard(
  key: string,
  programmes: readonly Programme[],
  projects: readonly ProjectFacts[],
  now: number,
): ReactNode | null {
  if (key === 'pbudget') {
    return <BudgetCard programmes={programmes} projects={projects} onOpen={openProgramme} />;
  }
  if (key === 'roadmap') {
    // On the home page, every active programme's projects; on a programme's page, its own.
    const ids = new Set(programmes.flatMap((p) => p.board_ids));
    const colour =
      programmes.length === 1 ? programmeFigures(programmes[0], 0, [], null, now).color : '';
    return (
      <RoadmapChart
        projects={projects.filter((s) => ids.has(s.board.id))}
        now={now}
        colour={colour || 'var(--brand)'}
      />
    );
  }
  if (key === 'programmes') return <ProgrammesCard projects={projects} now={now} />;
  return null;
}

/** The home page's programme cards (`programmes`, `pbudget`, `roadmap`) over active programmes. */
export function HomeProgrammeCard({ cardKey }: { cardKey: string }) {
  const data = useProgrammeData();
  const list = useProgrammes((s) => s.list);
  useEffect(() => {
    void useProgrammes.getState().load();
  }, []);
  return programmeCard(cardKey, activeProgrammes(list), data.projects, data.now);
}

export function ProgrammesPage(props: {
  /** The home view's cards for a programme's dashboard, in that programme's scope. */
  homeCard?: (key: string, programme: Programme) => ReactNode | null;
}) {
  const data = useProgrammeData();
  const { homeCard } = props;
  return (
    <ProgrammesView
      data={data}
      now={data.now}
      grid={(p) => (
        <WidgetGrid
          scope={`prog:${p.id}`}
          mode="programme"
          renderCard={(key) =>
            programmeCard(key, [p], data.projects, data.now) ?? homeCard?.(key, p) ?? null
          }
          titleOf={(key) => (key === 'pbudget' ? 'Budget' : undefined)}
        />
      )}
    />
  );
}
