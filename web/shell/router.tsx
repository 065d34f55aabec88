// View key → view module, each loaded on first use. Keys marked app need no open board.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { resolveViewKey, setViewKeys } from '../ui/navigation/viewKeys';

type Loader = () => Promise<ComponentType>;

export interface Route {
  load: Loader;
  app: boolean;
}

const bulletin = (pick: (m: typeof import('../views/home/BulletinViews')) => ComponentType) => () =>
  import('../views/home/BulletinViews').then(pick);

export const ROUTES: Readonly<Record<string, Route>> = {
  home: { load: bulletin((m) => m.HomeShell), app: true },
  table: { load: () => import('../views/table/TableView').then((m) => m.TableView), app: false },
  kanban: {
    load: () => import('../views/kanban/KanbanView').then((m) => m.KanbanView),
    app: false,
  },
  timeline: {
    load: () => import('../views/timeline/TimelineView').then((m) => m.TimelineView),
    app: false,
  },
  calendar: {
    load: () => import('../views/calendar/CalendarView').then((m) => m.CalendarView),
    app: false,
  },
  chart: { load: () => import('../views/chart/ChartView').then((m) => m.ChartView), app: false },
  workload: {
    load: () => import('../views/workload/WorkloadView').then((m) => m.WorkloadView),
    app: false,
  },
  files: { load: () => import('../views/files/FilesView').then((m) => m.FilesView), app: false },
  dashboard: {
    load: () => import('../views/dashboard/DashboardView').then((m) => m.DashboardView),
    app: false,
  },
  contacts: {
    load: () => import('../views/contacts/ContactsView').then((m) => m.ContactsView),
    app: false,
  },
  automations: {
    load: () => import('../views/automations/AutomationsView').then((m) => m.AutomationsView),
    app: false,
  },
  audit: { load: () => import('../views/audit/AuditView').then((m) => m.AuditView), app: true },
  raid: { load: () => import('../views/raid/RaidView').then((m) => m.RaidView), app: false },
  baselines: {
    load: () => import('../views/baselines/BaselinesView').then((m) => m.BaselinesView),
    app: false,
  },
  forecast: {
    load: () => import('../views/forecast/ForecastView').then((m) => m.ForecastView),
    app: false,
  },
  notes: { load: () => import('../views/notes/NotesView').then((m) => m.NotesView), app: true },
  pnotes: {
    load: () => import('../views/notes/ProjNotesView').then((m) => m.ProjNotesView),
    app: false,
  },
  keymilestones: {
    load: () => import('../views/milestones/KeyMilestonesView').then((m) => m.KeyMilestonesView),
    app: false,
  },
  shareable: {
    load: () => import('../views/shareable/ShareableView').then((m) => m.ShareableView),
    app: false,
  },
  scrum: { load: () => import('../views/scrum/ScrumView').then((m) => m.ScrumView), app: false },
  docs: { load: () => import('../views/docs/DocsView').then((m) => m.DocsView), app: false },
  portfolio: { load: bulletin((m) => m.ProgrammesShell), app: true },
  announcements: { load: bulletin((m) => m.AnnouncementsView), app: true },
  tasks: { load: bulletin((m) => m.TasksView), app: true },
  tasksdone: { load: bulletin((m) => m.CompletedTasksView), app: true },
  mywork: { load: bulletin((m) => m.MyWorkView), app: true },
  mycalendar: { load: bulletin((m) => m.MyCalendarView), app: true },
  forum: { load: () => import('../views/forum/ForumView').then((m) => m.ForumView), app: true },
  jobs: { load: () => import('../views/jobs/JobsView').then((m) => m.JobsView), app: true },
  friends: {
    load: () => import('../views/friends/FriendsView').then((m) => m.FriendsView),
    app: true,
  },
  space: {
    load: () => import('../views/workspace/WorkspacePage').then((m) => m.WorkspacePage),
    app: true,
  },
  teamserver: {
    load: () => import('../views/teamserver/TeamServerView').then((m) => m.TeamServerView),
    app: true,
  },
  account: {
    load: () => import('../views/account/AccountView').then((m) => m.AccountView),
    app: true,
  },
  teamadmin: { load: () => import('../views/admin/AdminView').then((m) => m.AdminView), app: true },
  chat: { load: () => import('../views/chat/ChatView').then((m) => m.ChatView), app: true },
};

setViewKeys(Object.fromEntries(Object.entries(ROUTES).map(([k, r]) => [k, r.app])));

// View components whose module has arrived (warmed up or rendered before), by loader.
const arrived = new Map<Loader, ComponentType>();
const noted =
  (load: Loader): Loader =>
  () =>
    load().then((C) => {
      arrived.set(load, C);
      return C;
    });

type Module = { default: ComponentType };

// One lazy component per key, made up front; each loads its module on first render. A module
// already here is handed over at once, so that first render does not suspend and hold the
// view back behind the fallback.
export const VIEWS: Readonly<Record<string, LazyExoticComponent<ComponentType>>> =
  Object.fromEntries(
    Object.entries(ROUTES).map(([k, r]) => [
      k,
      lazy(() => {
        const C = arrived.get(r.load);
        if (!C) return noted(r.load)().then((V) => ({ default: V }));
        const now = { then: (ok: (m: Module) => void) => ok({ default: C }) };
        return now as unknown as Promise<Module>;
      }),
    ]),
  );

export function viewComponent(key: string): LazyExoticComponent<ComponentType> {
  return VIEWS[resolveViewKey(key)];
}

// Warmed in the background a little after start, so the first switch is instant.
export const PRELOAD: Loader[] = [
  () => import('../views/home/HomeView').then((m) => m.HomeView),
  ROUTES.table.load,
  ROUTES.kanban.load,
  ROUTES.timeline.load,
  ROUTES.calendar.load,
  ROUTES.chart.load,
  ROUTES.workload.load,
  ROUTES.files.load,
  ROUTES.dashboard.load,
  ROUTES.contacts.load,
  ROUTES.raid.load,
  ROUTES.baselines.load,
  ROUTES.forecast.load,
  ROUTES.automations.load,
  ROUTES.audit.load,
  ROUTES.notes.load,
  ROUTES.scrum.load,
].map(noted);
