// The project-plan XML reader. The file comes from outside, so it is parsed by the browser's
// XML parser with no document type allowed (no entities of its own, nothing fetched), its size
// and its number of tasks are capped, and an element that cannot be used is skipped with a
// warning instead of failing the whole file.
import { linkTypeOf, type LinkType, type PlanLink, type PlanTask, type ProjectPlan } from './plan';
import { LAG_UNITS_PER_DAY } from './planWriter';
import { parseDurationHours, parseLocalDateTime, percentOf, readNumber } from './textRules';

export const MAX_PLAN_CHARS = 20 * 1024 * 1024;
export const MAX_PLAN_TASKS = 10_000;

export interface PlanReading {
  plan: ProjectPlan;
  warnings: string[];
}

export type XmlParse = (text: string) => Document;

export interface ReadOptions {
  parse?: XmlParse;
  maxTasks?: number;
}

const browserParse: XmlParse = (text) => new DOMParser().parseFromString(text, 'application/xml');

const LINK_BY_CODE: Record<number, LinkType> = { 0: 'FF', 1: 'FS', 2: 'SF', 3: 'SS' };

function children(parent: Element, name: string): Element[] {
  return Array.from(parent.children).filter((c) => c.localName === name);
}

/** Each child's first element of a name, looked up once per parent. */
function fieldsOf(parent: Element): (name: string) => string {
  const first = new Map<string, Element>();
  for (const c of Array.from(parent.children))
    if (!first.has(c.localName)) first.set(c.localName, c);
  return (name) => first.get(name)?.textContent?.trim() ?? '';
}

function descendants(root: Element, name: string): Element[] {
  return Array.from(root.getElementsByTagNameNS('*', name));
}

function emptyPlan(warning: string): PlanReading {
  return {
    plan: { name: 'Imported plan', startDate: null, tasks: [], deps: [], resources: [] },
    warnings: [warning],
  };
}

function parseOrThrow(source: string, parse: XmlParse): Element {
  if (/<!DOCTYPE/i.test(source)) {
    throw new Error('the file declares a document type, which a plan file may not carry.');
  }
  // A byte-order mark or blank lines before the declaration are not worth refusing a file for.
  const doc = parse(source.trimStart());
  const error = doc.getElementsByTagName('parsererror')[0];
  if (error) {
    // Chromium puts the parser's own line in a div between its headings.
    const detail = (error.querySelector('div')?.textContent ?? error.textContent ?? '')
      .trim()
      .split('\n')[0];
    throw new Error(`it is not well-formed XML${detail ? ` (${detail})` : ''}.`);
  }
  if (doc.doctype) {
    throw new Error('the file declares a document type, which a plan file may not carry.');
  }
  return doc.documentElement;
}

function projectElement(root: Element): Element | undefined {
  if (root.localName.toLowerCase() === 'project') return root;
  return Array.from(root.getElementsByTagName('*')).find(
    (e) => e.localName.toLowerCase() === 'project',
  );
}

function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** The depth an outline number gives ("2.1.3" is 3), or null when there is none. */
function outlineDepth(number: string): number | null {
  return /^\d+(\.\d+)*$/.test(number) ? number.split('.').length : null;
}

/** Levels counted from the shallowest level in the file, which becomes 1 (other writers
 *  number levels from 0); a task with an outline number takes its depth from that. */
function levelFromShallowest(tasks: PlanTask[], depth: ReadonlyMap<string, number>): void {
  if (tasks.length === 0) return;
  const shallowest = Math.min(...tasks.map((t) => t.outlineLevel));
  for (const t of tasks)
    t.outlineLevel = depth.get(t.id) ?? Math.max(1, t.outlineLevel - shallowest + 1);
}

export function readProjectXml(
  source: string,
  { parse = browserParse, maxTasks = MAX_PLAN_TASKS }: ReadOptions = {},
): PlanReading {
  if (source.length > MAX_PLAN_CHARS) {
    throw new Error(
      `the file is larger than ${MAX_PLAN_CHARS / 1024 / 1024} MB, more than a plan file can be.`,
    );
  }
  if (!/<project[\s>/]/i.test(source) && !/<[\w.-]+:project[\s>/]/i.test(source)) {
    return emptyPlan('This does not look like an MSPDI file: no <Project> element found.');
  }
  const project = projectElement(parseOrThrow(source, parse));
  if (!project) {
    return emptyPlan('This does not look like an MSPDI file: no <Project> element found.');
  }
  const warnings: string[] = [];

  // Resources by UID, and their names.
  const resourceByUid = new Map<string, string>();
  const resources: ProjectPlan['resources'] = [];
  for (const r of descendants(project, 'Resource')) {
    const field = fieldsOf(r);
    const name = field('Name');
    if (!name) continue;
    resourceByUid.set(field('UID'), name);
    const rate = field('StandardRate').replace(/[^\d.-]/g, '');
    resources.push(rate ? { name, rate: readNumber(rate) } : { name });
  }

  // Assignees by task UID, each name once.
  const assigned = new Map<string, string[]>();
  for (const a of descendants(project, 'Assignment')) {
    const field = fieldsOf(a);
    const task = field('TaskUID');
    const who = resourceByUid.get(field('ResourceUID'));
    if (!task || who === undefined) continue;
    const list = assigned.get(task) ?? [];
    if (!list.includes(who)) list.push(who);
    assigned.set(task, list);
  }

  const tasks: PlanTask[] = [];
  const links: PlanLink[] = [];
  const seen = new Set<string>();
  const numbered = new Map<string, number>();
  let summaryRow = false;
  let noUid = 0;
  let repeated = 0;
  let overCap = 0;
  let badDates = 0;
  const timeOf = (t: string): number | null => {
    if (!t) return null;
    const v = parseLocalDateTime(t);
    if (v === null) badDates++;
    return v;
  };

  for (const el of descendants(project, 'Task')) {
    const field = fieldsOf(el);
    const uid = field('UID');
    if (!uid) {
      noUid++;
      continue;
    }
    if (uid === '0') {
      summaryRow = true;
      continue;
    }
    if (seen.has(uid)) {
      repeated++;
      continue;
    }
    if (tasks.length >= maxTasks) {
      overCap++;
      continue;
    }
    seen.add(uid);
    const depth = outlineDepth(field('OutlineNumber'));
    if (depth !== null) numbered.set(uid, depth);
    const task: PlanTask = {
      id: uid,
      name: field('Name') || 'Untitled task',
      start: timeOf(field('Start')),
      finish: timeOf(field('Finish')),
      percentComplete: percentOf(field('PercentComplete')),
      outlineLevel:
        outlineDepth(field('OutlineNumber')) ?? Math.round(readNumber(field('OutlineLevel'), 1)),
      milestone: field('Milestone') === '1',
      summary: field('Summary') === '1',
    };
    const notes = field('Notes');
    if (notes) task.notes = notes;
    if (children(el, 'Cost').length) task.cost = readNumber(field('Cost'));
    if (children(el, 'Work').length) task.work = parseDurationHours(field('Work'));
    const who = assigned.get(uid);
    if (who?.length) task.assignees = who;
    tasks.push(task);

    for (const link of children(el, 'PredecessorLink')) {
      const linkField = fieldsOf(link);
      const pred = linkField('PredecessorUID');
      if (!pred) continue;
      const code = Math.round(readNumber(linkField('Type'), 1));
      links.push({
        predId: pred,
        succId: uid,
        type: linkTypeOf(LINK_BY_CODE[code]),
        lagDays: Math.round((readNumber(linkField('LinkLag')) / LAG_UNITS_PER_DAY) * 100) / 100,
      });
    }
  }

  if (summaryRow) warnings.push('Skipped the project summary row (UID 0).');
  if (tasks.length === 0) warnings.push('No tasks were found in this file.');
  if (noUid) warnings.push(`Skipped ${plural(noUid, 'task', 'tasks')} without a UID.`);
  if (repeated) {
    warnings.push(
      `Skipped ${plural(repeated, 'task', 'tasks')} whose UID repeats an earlier task.`,
    );
  }
  if (overCap) {
    warnings.push(
      `Read the first ${maxTasks} tasks and skipped ${plural(overCap, 'more task', 'more tasks')}.`,
    );
  }
  if (badDates) {
    warnings.push(`Left ${plural(badDates, 'date', 'dates')} empty that could not be read.`);
  }
  levelFromShallowest(tasks, numbered);
  const known = new Set(tasks.map((t) => t.id));
  const deps = links.filter((l) => known.has(l.predId) && known.has(l.succId));
  if (deps.length < links.length) {
    warnings.push(`Dropped ${links.length - deps.length} link(s) pointing at unknown tasks.`);
  }

  const head = fieldsOf(project);
  const startText = head('StartDate');
  return {
    plan: {
      name: head('Name') || head('Title') || 'Imported plan',
      startDate: startText ? parseLocalDateTime(startText) : null,
      tasks,
      deps,
      resources,
    },
    warnings,
  };
}
