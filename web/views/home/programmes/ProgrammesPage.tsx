// The Programmes page and the programme cards of the home grid, over the home view's loaded
// projects and statistics.
import { useMemo, type ReactNode } from 'react';
import type { BoardBundle, Id } from '../../../board/types';
import { HomeGrid, useProjectStats } from '../HomePage';
import type { CardContext } from '../cards/extra';
import { useHomeData } from '../loader';
import type { ProjectStats } from '../stats';
import { BudgetCard } from './BudgetCard';
import { RoadmapChart } from './RoadmapChart';
import { ProgrammesCard, ProgrammesView, openProgramme, useProgrammeList } from './ProgrammesView';
import { factsOf, markedMilestones } from './facts';
import { programmeFigures, type ProjectFacts } from './figures';
import { activeProgrammes } from './store';

// Facts per statistics object: the statistics are themselves kept per loaded bundle.
const factsCache = new WeakMap<ProjectStats, ProjectFacts>();

/** The programme pages' view of the loaded projects, with their hand-marked milestones. */
export function useFacts(stats: readonly ProjectStats[]): ProjectFacts[] {
  const bundles = useHomeData((s) => s.data?.bundles);
  return useMemo(() => {
    const byId = new Map<Id, BoardBundle>((bundles ?? []).map((b) => [b.board.id, b]));
    return stats.map((s) => {
      let f = factsCache.get(s);
      if (!f) {
        const bundle = byId.get(s.board.id);
        f = factsOf(s, bundle ? markedMilestones(bundle) : new Set());
        factsCache.set(s, f);
      }
      return f;
    });
  }, [stats, bundles]);
}

export function ProgrammesPage() {
  const { data, projects } = useProjectStats();
  const facts = useFacts(projects);
  const now = data?.at ?? 0;
  return (
    <ProgrammesView
      data={{ projects: facts, raid: data?.raid ?? new Map(), ready: data !== null }}
      now={now}
      grid={(p) => (
        <HomeGrid
          scope={`prog:${p.id}`}
          mode="programme"
          boardIds={p.board_ids}
          programmeId={p.id}
        />
      )}
    />
  );
}

/** The `pbudget` card: every active programme on the home page, the open one on its page. */
function BudgetHomeCard({ ctx }: { ctx: CardContext }) {
  const facts = useFacts(ctx.allProjects);
  const list = activeProgrammes(useProgrammeList());
  const shown = ctx.programmeId ? list.filter((p) => p.id === ctx.programmeId) : list;
  const card = <BudgetCard programmes={shown} projects={facts} onOpen={openProgramme} />;
  if (!ctx.programmeId) return card;
  return (
    <>
      <p className="pg-dim pg-card-hint">Spend against budget, per project</p>
      {card}
    </>
  );
}

/** The `roadmap` card: the projects of every active programme, or of the open one. */
function RoadmapHomeCard({ ctx }: { ctx: CardContext }) {
  const facts = useFacts(ctx.allProjects);
  const list = activeProgrammes(useProgrammeList());
  const shown = ctx.programmeId ? list.filter((p) => p.id === ctx.programmeId) : list;
  const ids = new Set(shown.flatMap((p) => p.board_ids));
  const position = list.findIndex((p) => p.id === ctx.programmeId);
  const colour =
    shown.length === 1
      ? programmeFigures(shown[0], Math.max(0, position), [], null, ctx.now).color
      : '';
  return (
    <RoadmapChart
      projects={facts.filter((s) => ids.has(s.board.id))}
      now={ctx.now}
      colour={colour || 'var(--brand)'}
    />
  );
}

function ProgrammesHomeCard({ ctx }: { ctx: CardContext }) {
  const facts = useFacts(ctx.allProjects);
  return <ProgrammesCard projects={facts} now={ctx.now} />;
}

export const CARDS: Record<string, (ctx: CardContext) => ReactNode> = {
  programmes: (ctx) => <ProgrammesHomeCard ctx={ctx} />,
  pbudget: (ctx) => <BudgetHomeCard ctx={ctx} />,
  roadmap: (ctx) => <RoadmapHomeCard ctx={ctx} />,
};
