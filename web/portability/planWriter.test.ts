import { boardRecord, column, dep, emptyBundle, item } from '../board/testing/fakeApi';
import type { BoardBundle, Cell } from '../board/types';
import { buildPlanFromBoard } from './planFromBoard';
import { writeProjectXml } from './planWriter';
import { at, projectPlan as plan, planTask as task } from './testing/planParts';

/** The text of each element of that name, in document order. */
const values = (xml: string, name: string) =>
  [...xml.matchAll(new RegExp(`<${name}>([^<]*)</${name}>`, 'g'))].map((m) => m[1]);

describe('the plan writer', () => {
  it('writes the document in its fixed order, one element per line', () => {
    const xml = writeProjectXml(
      plan({
        name: 'Fit-out',
        startDate: at(2025, 3, 3),
        tasks: [
          task('a', {
            name: 'Strip out',
            start: at(2025, 3, 3),
            finish: at(2025, 3, 7),
            percentComplete: 40.4,
            cost: 1200,
            work: 7.5,
            notes: 'Keep the <old> skirting',
            assignees: ['Ann', 'Nobody'],
          }),
          task('b', { start: at(2025, 3, 10), finish: at(2025, 3, 10) }),
        ],
        deps: [{ predId: 'a', succId: 'b', type: 'SS', lagDays: 1.5 }],
        resources: [{ name: 'Ann', capacityHours: 30 }],
      }),
    );
    const lines = xml.split('\n');
    expect(lines.slice(0, 14)).toEqual([
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
      '<Project xmlns="http://schemas.microsoft.com/project">',
      '  <Name>Fit-out</Name>',
      '  <Title>Fit-out</Title>',
      '  <ScheduleFromStart>1</ScheduleFromStart>',
      '  <StartDate>2025-03-03T00:00:00</StartDate>',
      '  <CalendarUID>1</CalendarUID>',
      '  <DefaultStartTime>08:00:00</DefaultStartTime>',
      '  <DefaultFinishTime>17:00:00</DefaultFinishTime>',
      '  <MinutesPerDay>480</MinutesPerDay>',
      '  <MinutesPerWeek>2400</MinutesPerWeek>',
      '  <DaysPerMonth>20</DaysPerMonth>',
      '  <Calendars>',
      '    <Calendar>',
    ]);
    expect(values(xml, 'DayWorking')).toEqual(['0', '1', '1', '1', '1', '1', '0']);
    expect(xml).toContain(
      '          <WorkingTimes>\n' +
        '            <WorkingTime><FromTime>08:00:00</FromTime><ToTime>12:00:00</ToTime></WorkingTime>\n' +
        '            <WorkingTime><FromTime>13:00:00</FromTime><ToTime>17:00:00</ToTime></WorkingTime>\n' +
        '          </WorkingTimes>',
    );
    const first = xml.slice(xml.indexOf('    <Task>'), xml.indexOf('    </Task>'));
    expect(first.split('\n').map((l) => l.trim())).toEqual([
      '<Task>',
      '<UID>1</UID>',
      '<ID>1</ID>',
      '<Name>Strip out</Name>',
      '<Active>1</Active>',
      '<Manual>0</Manual>',
      '<Type>0</Type>',
      '<OutlineNumber>1</OutlineNumber>',
      '<OutlineLevel>1</OutlineLevel>',
      '<Priority>500</Priority>',
      '<Start>2025-03-03T00:00:00</Start>',
      '<Finish>2025-03-07T00:00:00</Finish>',
      '<Duration>PT32H0M0S</Duration>',
      '<DurationFormat>7</DurationFormat>',
      '<Milestone>0</Milestone>',
      '<Summary>0</Summary>',
      '<PercentComplete>40</PercentComplete>',
      '<Cost>1200.00</Cost>',
      '<Work>PT7H30M0S</Work>',
      '<Notes>Keep the &lt;old&gt; skirting</Notes>',
      '',
    ]);
    expect(xml).toContain(
      [
        '      <PredecessorLink>',
        '        <PredecessorUID>1</PredecessorUID>',
        '        <Type>3</Type>',
        '        <LinkLag>7200</LinkLag>',
        '        <LagFormat>7</LagFormat>',
        '      </PredecessorLink>',
      ].join('\n'),
    );
    // Only assignees that name a resource become assignments.
    expect(values(xml, 'TaskUID')).toEqual(['1']);
    expect(values(xml, 'ResourceUID')).toEqual(['1']);
    expect(xml).not.toContain('StandardRate');
    expect(xml.endsWith('</Project>')).toBe(true);
  });

  it('leaves out what is missing and closes empty lists', () => {
    const xml = writeProjectXml(plan({ name: '', tasks: [task('a', { name: '' })] }));
    expect(values(xml, 'Name')).toEqual(['Project', 'Standard', 'Task']);
    for (const gone of ['StartDate', '<Start>', '<Finish>', '<Cost>', '<Work>', '<Notes>']) {
      expect(xml).not.toContain(gone);
    }
    expect(values(xml, 'Duration')).toEqual(['PT0H0M0S']);
    expect(xml).toContain('\n  <Resources/>\n  <Assignments/>\n</Project>');
  });

  it.each([
    ['FF', 0],
    ['FS', 1],
    ['SF', 2],
    ['SS', 3],
  ] as const)('writes a %s link as type %i', (type, code) => {
    const xml = writeProjectXml(
      plan({
        tasks: [task('a'), task('b')],
        deps: [{ predId: 'a', succId: 'b', type, lagDays: 0 }],
      }),
    );
    expect(values(xml, 'Type').filter((_, i) => i === 2)).toEqual([String(code)]);
  });

  it('writes lags in tenths of a minute and drops links to tasks outside the plan', () => {
    const xml = writeProjectXml(
      plan({
        tasks: [task('a'), task('b')],
        deps: [
          { predId: 'a', succId: 'b', type: 'FS', lagDays: -0.5 },
          { predId: 'gone', succId: 'b', type: 'FS', lagDays: 1 },
        ],
      }),
    );
    expect(values(xml, 'LinkLag')).toEqual(['-2400']);
  });

  it('escapes and strips control characters from every text', () => {
    const xml = writeProjectXml(
      plan({
        name: 'R&D "plan"\u0001',
        tasks: [task('a', { name: "it's <b>\u0008", notes: '\u0000&' })],
        resources: [{ name: 'A&B', rate: 25.5 }],
      }),
    );
    expect(values(xml, 'Title')).toEqual(['R&amp;D &quot;plan&quot;']);
    expect(values(xml, 'Name')).toContain('it&apos;s &lt;b&gt;');
    expect(values(xml, 'Notes')).toEqual(['&amp;']);
    expect(values(xml, 'StandardRate')).toEqual(['25.50']);
    expect(xml).not.toContain('\u0001');
  });
});

describe('a board as a plan', () => {
  const cells = (list: [string, string, unknown][]): Cell[] =>
    list.map(([item_id, column_id, value]) => ({ item_id, column_id, value }));

  function board(extra: Partial<BoardBundle>): BoardBundle {
    return { ...emptyBundle(boardRecord('b1', 'Office move')), ...extra };
  }

  it('takes the schedule, cost, progress and people columns it finds', () => {
    const b = board({
      columns: [
        column('when', 'timeline', 0, { title: 'Timeline' }),
        column('base', 'timeline', 1, { title: 'Baseline dates' }),
        column('cost', 'number', 2, { title: 'Planned Cost' }),
        column('prog', 'progress', 3, { title: 'Progress' }),
        column('who', 'people', 4, { title: 'Owner' }),
      ],
      items: [item('i1', 'g', 0, { name: 'Survey' }), item('i2', 'g', 1, { name: '' })],
      cells: cells([
        ['i1', 'base', { from: at(2025, 3, 3), to: at(2025, 3, 7) }],
        ['i1', 'when', { from: 1, to: 2 }],
        ['i1', 'prog', { percent: 60 }],
        ['i1', 'cost', 250],
        ['i1', 'who', { ids: ['p1', 'p9', 'p1'] }],
      ]),
      people: [
        { id: 'p1', name: 'Ann', email: '', avatar: '', color: '', tz: '', capacity_hours: 30 },
        { id: 'p2', name: '', email: '', avatar: '', color: '', tz: '', capacity_hours: 0 },
      ],
    });
    const p = buildPlanFromBoard(b);
    expect(p.name).toBe('Office move');
    expect(p.startDate).toBe(at(2025, 3, 3));
    expect(p.tasks[0]).toMatchObject({
      name: 'Survey',
      start: at(2025, 3, 3),
      finish: at(2025, 3, 7),
      percentComplete: 60,
      cost: 250,
      assignees: ['Ann', 'p9'],
      milestone: false,
    });
    expect(p.tasks[1]).toMatchObject({ name: 'Untitled', start: null, cost: 0 });
    expect(p.tasks[1].assignees).toBeUndefined();
    expect(p.resources).toEqual([{ name: 'Ann', capacityHours: 30 }, { name: 'Unnamed' }]);
    expect(values(writeProjectXml(p), 'Cost')).toEqual(['250.00', '0.00']);
  });

  it.each([
    ['a date column', { date: at(2025, 3, 5) }, at(2025, 3, 5), at(2025, 3, 5), true],
    [
      'a start/end object',
      { start: at(2025, 3, 1), end: at(2025, 3, 2) },
      at(2025, 3, 1),
      at(2025, 3, 2),
      false,
    ],
    ['a bare date text', '2025-03-09', null, at(2025, 3, 9), false],
    ['a bare number', at(2025, 3, 4), null, at(2025, 3, 4), false],
    ['something else', true, null, null, false],
  ])('reads the schedule from %s', (_, value, start, finish, milestone) => {
    const type = typeof value === 'object' && 'date' in value ? 'date' : 'timeline';
    const p = buildPlanFromBoard(
      board({
        columns: [column('s', type, 0)],
        items: [item('i1', 'g', 0)],
        cells: cells([['i1', 's', value]]),
      }),
    );
    expect(p.tasks[0]).toMatchObject({ start, finish, milestone });
    if (milestone) expect(values(writeProjectXml(p), 'Milestone')).toEqual(['1']);
  });

  it('marks parents as summaries, counts levels and leaves deleted items and their links out', () => {
    const p = buildPlanFromBoard(
      board({
        items: [
          item('top', 'g', 0),
          item('kid1', 'g', 1, { parent_id: 'top' }),
          item('kid2', 'g', 2, { parent_id: 'top' }),
          item('gone', 'g', 3, { deleted_at: 5 }),
        ],
        deps: [
          { ...dep('kid1', 'kid2'), type: 'ss' as never, lag: 2 },
          dep('kid1', 'gone'),
          { ...dep('top', 'kid2'), type: 'XX' as never },
        ],
      }),
    );
    expect(p.tasks.map((t) => [t.id, t.outlineLevel, t.summary])).toEqual([
      ['top', 1, true],
      ['kid1', 2, false],
      ['kid2', 2, false],
    ]);
    expect(p.deps).toEqual([
      { predId: 'kid1', succId: 'kid2', type: 'SS', lagDays: 2 },
      { predId: 'top', succId: 'kid2', type: 'FS', lagDays: 0 },
    ]);
    const xml = writeProjectXml(p);
    expect(values(xml, 'Summary')).toEqual(['1', '0', '0']);
    expect(values(xml, 'OutlineLevel')).toEqual(['1', '2', '2']);
  });

  it('stops following a parent loop', () => {
    const p = buildPlanFromBoard(
      board({
        items: [item('a', 'g', 0, { parent_id: 'b' }), item('b', 'g', 1, { parent_id: 'a' })],
      }),
    );
    expect(p.tasks.map((t) => t.outlineLevel)).toEqual([51, 51]);
  });
});
