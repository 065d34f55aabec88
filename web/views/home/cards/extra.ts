// Cards drawn by other modules (the programme cards, budgets and roadmap): they register a
// renderer by card key, and the home card renderer asks here before its own table.
import type { ReactNode } from 'react';
import type { RaidEntry } from '../../raid/logic';
import type { GridMode } from '../grid/catalogue';
import type { MyWorkItem } from '../mywork';
import type { HomeTeam } from '../teamTasks';
import type { HomeSummary, ProjectStats } from '../stats';

export interface CardContext {
  mode: GridMode;
  /** `__all` for the home page and all projects, `prog:` + id on a programme's page. */
  scope: string;
  /** The programme whose page this is, on a programme's page. */
  programmeId?: string;
  /** Every loaded project, whatever the scope. */
  allProjects: readonly ProjectStats[];
  /** The sums over the projects in scope. */
  summary: HomeSummary;
  raid: ReadonlyMap<string, readonly RaidEntry[]>;
  now: number;
  /** Home only: the shell's greeting, the user's name and open and overdue tasks, and the
   * content of "My tasks". */
  greeting?: { text: string; name: string; myOpen?: number; myOverdue?: number };
  myTasks?: ReactNode;
  /** Home only, signed in: the team-server tasks and announcements the cards read. */
  team?: HomeTeam;
  /** The signed-in user's items across every project (none in local mode). */
  myWork: readonly MyWorkItem[];
}

export type CardRenderer = (ctx: CardContext) => ReactNode | null;

const extra = new Map<string, CardRenderer>();
const listeners = new Set<() => void>();

/** Registers the renderer of a card key; the returned function takes it away again. */
export function registerCard(key: string, render: CardRenderer): () => void {
  extra.set(key, render);
  for (const l of listeners) l();
  return () => {
    if (extra.get(key) === render) extra.delete(key);
    for (const l of listeners) l();
  };
}

export const extraCard = (key: string): CardRenderer | undefined => extra.get(key);

export function onCardsRegistered(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// The Programmes page (the `portfolio` view) is drawn by the programmes module, registered here.
let programmesPage: (() => ReactNode) | null = null;

export function registerProgrammesPage(render: () => ReactNode): void {
  programmesPage = render;
  for (const l of listeners) l();
}

export const programmesPageRenderer = () => programmesPage;
