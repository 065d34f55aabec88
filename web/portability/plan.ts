// The plan record that sits between a board and a project-plan XML file.

export type LinkType = 'FS' | 'SS' | 'FF' | 'SF';

export interface PlanTask {
  /** The item id on export, the task's UID on import. */
  id: string;
  name: string;
  start: number | null;
  finish: number | null;
  percentComplete: number;
  outlineLevel: number;
  notes?: string;
  cost?: number;
  /** Hours. */
  work?: number;
  assignees?: string[];
  milestone: boolean;
  summary: boolean;
}

export interface PlanLink {
  predId: string;
  succId: string;
  type: LinkType;
  lagDays: number;
}

export interface PlanResource {
  name: string;
  rate?: number;
  capacityHours?: number;
}

export interface ProjectPlan {
  name: string;
  startDate: number | null;
  tasks: PlanTask[];
  deps: PlanLink[];
  resources: PlanResource[];
}

export const LINK_TYPES: readonly LinkType[] = ['FS', 'SS', 'FF', 'SF'];

export function linkTypeOf(value: unknown): LinkType {
  const t = typeof value === 'string' ? value.toUpperCase() : '';
  return (LINK_TYPES as readonly string[]).includes(t) ? (t as LinkType) : 'FS';
}
