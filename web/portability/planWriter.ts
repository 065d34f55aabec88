// The project-plan XML writer: one element per line, two spaces per level. Pure.
import type { ProjectPlan } from './plan';
import { durationText, localDateTime, percentOf, readNumber, xmlText } from './textRules';

export const PLAN_NAMESPACE = 'http://schemas.microsoft.com/project';

const DAY_MS = 86_400_000;
const HOURS_PER_DAY = 8;
// Lags are written in tenths of a minute over an eight-hour day.
export const LAG_UNITS_PER_DAY = 4800;

const LINK_CODES: Record<string, number> = { FF: 0, FS: 1, SF: 2, SS: 3 };

class Lines {
  readonly out: string[] = [];
  private depth = 0;
  line(text: string): void {
    this.out.push('  '.repeat(this.depth) + text);
  }
  leaf(name: string, text: string | number): void {
    this.line(`<${name}>${text}</${name}>`);
  }
  open(name: string): void {
    this.line(`<${name}>`);
    this.depth++;
  }
  close(name: string): void {
    this.depth--;
    this.line(`</${name}>`);
  }
}

function writeCalendar(w: Lines): void {
  w.open('Calendars');
  w.open('Calendar');
  w.leaf('UID', 1);
  w.leaf('Name', 'Standard');
  w.leaf('IsBaseCalendar', 1);
  w.open('WeekDays');
  for (let day = 1; day <= 7; day++) {
    const working = day >= 2 && day <= 6;
    w.open('WeekDay');
    w.leaf('DayType', day);
    w.leaf('DayWorking', working ? 1 : 0);
    if (working) {
      w.open('WorkingTimes');
      for (const [from, to] of [
        ['08:00:00', '12:00:00'],
        ['13:00:00', '17:00:00'],
      ]) {
        w.line(`<WorkingTime><FromTime>${from}</FromTime><ToTime>${to}</ToTime></WorkingTime>`);
      }
      w.close('WorkingTimes');
    }
    w.close('WeekDay');
  }
  w.close('WeekDays');
  w.close('Calendar');
  w.close('Calendars');
}

export function writeProjectXml(plan: ProjectPlan): string {
  const w = new Lines();
  w.line('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>');
  w.open(`Project xmlns="${PLAN_NAMESPACE}"`);
  const name = xmlText(plan.name || 'Project');
  w.leaf('Name', name);
  w.leaf('Title', name);
  w.leaf('ScheduleFromStart', 1);
  const start = localDateTime(plan.startDate);
  if (start) w.leaf('StartDate', start);
  w.leaf('CalendarUID', 1);
  w.leaf('DefaultStartTime', '08:00:00');
  w.leaf('DefaultFinishTime', '17:00:00');
  w.leaf('MinutesPerDay', 480);
  w.leaf('MinutesPerWeek', 2400);
  w.leaf('DaysPerMonth', 20);
  writeCalendar(w);

  const uidOf = new Map<string, number>();
  plan.tasks.forEach((t, i) => {
    if (!uidOf.has(t.id)) uidOf.set(t.id, i + 1);
  });

  if (plan.tasks.length === 0) w.line('<Tasks/>');
  else {
    w.open('Tasks');
    // Outline numbers count the tasks at each level under the one before them ("2.1.3").
    const counters: number[] = [];
    plan.tasks.forEach((task, i) => {
      const uid = i + 1;
      const level = Math.max(1, Math.round(readNumber(task.outlineLevel, 1)));
      counters.length = Math.min(counters.length, level);
      while (counters.length < level) counters.push(counters.length < level - 1 ? 1 : 0);
      counters[level - 1]++;
      w.open('Task');
      w.leaf('UID', uid);
      w.leaf('ID', uid);
      w.leaf('Name', xmlText(task.name || 'Task'));
      w.leaf('Active', 1);
      w.leaf('Manual', 0);
      w.leaf('Type', 0);
      w.leaf('OutlineNumber', counters.join('.'));
      w.leaf('OutlineLevel', level);
      w.leaf('Priority', 500);
      const s = localDateTime(task.start);
      const f = localDateTime(task.finish);
      if (s) w.leaf('Start', s);
      if (f) w.leaf('Finish', f);
      const both = s !== '' && f !== '';
      const days = both
        ? Math.max(0, ((task.finish as number) - (task.start as number)) / DAY_MS)
        : 0;
      w.leaf('Duration', durationText(days * HOURS_PER_DAY));
      w.leaf('DurationFormat', 7);
      const instant = !task.summary && both && task.start === task.finish;
      w.leaf('Milestone', task.milestone || instant ? 1 : 0);
      w.leaf('Summary', task.summary ? 1 : 0);
      w.leaf('PercentComplete', percentOf(task.percentComplete));
      if (task.cost !== undefined && task.cost !== null) {
        w.leaf('Cost', readNumber(task.cost).toFixed(2));
      }
      if (task.work !== undefined && task.work !== null) w.leaf('Work', durationText(task.work));
      if (task.notes) w.leaf('Notes', xmlText(task.notes));
      for (const link of plan.deps) {
        if (link.succId !== task.id) continue;
        const pred = uidOf.get(link.predId);
        if (pred === undefined) continue;
        w.open('PredecessorLink');
        w.leaf('PredecessorUID', pred);
        w.leaf('Type', LINK_CODES[link.type] ?? 1);
        w.leaf('LinkLag', Math.round(readNumber(link.lagDays) * LAG_UNITS_PER_DAY));
        w.leaf('LagFormat', 7);
        w.close('PredecessorLink');
      }
      w.close('Task');
    });
    w.close('Tasks');
  }

  const resourceUid = new Map<string, number>();
  if (plan.resources.length === 0) w.line('<Resources/>');
  else {
    w.open('Resources');
    plan.resources.forEach((r, i) => {
      const uid = i + 1;
      resourceUid.set(r.name, uid);
      w.open('Resource');
      w.leaf('UID', uid);
      w.leaf('ID', uid);
      w.leaf('Name', xmlText(r.name || 'Resource'));
      w.leaf('Type', 1);
      w.leaf('MaxUnits', 1);
      if (r.rate !== undefined && r.rate !== null) {
        w.leaf('StandardRate', readNumber(r.rate).toFixed(2));
      }
      w.close('Resource');
    });
    w.close('Resources');
  }

  const assignments: [number, number][] = [];
  plan.tasks.forEach((task, i) => {
    for (const who of task.assignees ?? []) {
      const res = resourceUid.get(who);
      if (res !== undefined) assignments.push([i + 1, res]);
    }
  });
  if (assignments.length === 0) w.line('<Assignments/>');
  else {
    w.open('Assignments');
    assignments.forEach(([taskUid, res], k) => {
      w.open('Assignment');
      w.leaf('UID', k + 1);
      w.leaf('TaskUID', taskUid);
      w.leaf('ResourceUID', res);
      w.leaf('Units', 1);
      w.close('Assignment');
    });
    w.close('Assignments');
  }
  w.close('Project');
  return w.out.join('\n');
}
