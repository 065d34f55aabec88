// @vitest-environment jsdom
import type { ProjectPlan } from './plan';
import { MAX_PLAN_CHARS, readProjectXml } from './planReader';
import { writeProjectXml } from './planWriter';
import { OTHER_WRITER_PLAN, SUMMARY_ONLY_PLAN } from './testing/planFixtures';
import { at, planTask as task } from './testing/planParts';

const wrap = (tasks: string, extra = '') =>
  `<?xml version="1.0"?><Project xmlns="http://schemas.microsoft.com/project"><Name>P</Name>${extra}<Tasks>${tasks}</Tasks></Project>`;

describe('reading the writer’s own files', () => {
  it('gives back the tasks, links and resources it wrote', () => {
    const plan: ProjectPlan = {
      name: 'Fit-out & snagging',
      startDate: at(2025, 3, 3),
      tasks: [
        task('i1', {
          name: 'Strip <out>',
          start: at(2025, 3, 3, 8),
          finish: at(2025, 3, 7, 17),
          percentComplete: 40,
          cost: 99.5,
          work: 7.5,
          notes: 'line one\nline two',
          assignees: ['Ann'],
          summary: true,
        }),
        task('i2', { outlineLevel: 2, start: at(2025, 3, 10), finish: at(2025, 3, 10) }),
      ],
      deps: [{ predId: 'i1', succId: 'i2', type: 'SF', lagDays: 1.5 }],
      resources: [{ name: 'Ann', rate: 12 }],
    };
    const { plan: back, warnings } = readProjectXml(writeProjectXml(plan));
    expect(warnings).toEqual([]);
    expect(back.name).toBe('Fit-out & snagging');
    expect(back.startDate).toBe(at(2025, 3, 3));
    expect(back.tasks).toEqual([
      { ...plan.tasks[0], id: '1' },
      { ...plan.tasks[1], id: '2', milestone: true },
    ]);
    expect(back.deps).toEqual([{ predId: '1', succId: '2', type: 'SF', lagDays: 1.5 }]);
    expect(back.resources).toEqual([{ name: 'Ann', rate: 12 }]);
  });
});

describe('reading files from other writers', () => {
  it('reads a plan with a summary row, prefixes, extra elements and calendar days', () => {
    const { plan, warnings } = readProjectXml(OTHER_WRITER_PLAN);
    expect(warnings).toEqual([
      'Skipped the project summary row (UID 0).',
      'Dropped 1 link(s) pointing at unknown tasks.',
    ]);
    expect(plan.name).toBe('Warehouse racking');
    expect(plan.tasks.map((t) => [t.id, t.name, t.outlineLevel, t.summary, t.milestone])).toEqual([
      ['1', 'Design', 1, true, false],
      ['2', 'Survey site', 2, false, false],
      ['3', 'Drawings signed off', 2, false, true],
      ['5', 'Install', 1, false, false],
    ]);
    const install = plan.tasks[3];
    expect(install).toMatchObject({
      start: at(2024, 5, 6, 8),
      finish: at(2024, 5, 17, 17),
      percentComplete: 25,
      cost: 15000,
      work: 0,
      assignees: ['Rack Co', 'Jo Bloggs'],
      notes: 'Bring the forklift & a spare',
    });
    expect(plan.tasks[1].work).toBe(7.5);
    expect(plan.deps).toEqual([
      { predId: '2', succId: '3', type: 'FS', lagDays: 0 },
      { predId: '3', succId: '5', type: 'SS', lagDays: 1 },
    ]);
    expect(plan.resources).toEqual([
      { name: 'Rack Co', rate: 25.5 },
      { name: 'Jo Bloggs', rate: 0 },
    ]);
  });

  it('reads a file with a byte-order mark and blank lines before its declaration', () => {
    const { plan } = readProjectXml(`\uFEFF\n\n${wrap('<Task><UID>1</UID><Name>A</Name></Task>')}`);
    expect(plan.tasks.map((t) => t.name)).toEqual(['A']);
  });

  it('warns about a file that holds only the summary row, in order', () => {
    expect(readProjectXml(SUMMARY_ONLY_PLAN).warnings).toEqual([
      'Skipped the project summary row (UID 0).',
      'No tasks were found in this file.',
    ]);
  });

  it.each([
    ['<Type>3</Type><LinkLag>4800</LinkLag>', 'SS', 1],
    ['<Type>0</Type><LinkLag>9600</LinkLag>', 'FF', 2],
    ['<Type>2</Type><LinkLag>-2400</LinkLag>', 'SF', -0.5],
    ['<Type>7</Type>', 'FS', 0],
    ['<LinkLag>1000</LinkLag>', 'FS', 0.21],
  ])('reads the link %s as %s with %j days', (body, type, lagDays) => {
    const xml = wrap(
      '<Task><UID>1</UID></Task>' +
        `<Task><UID>2</UID><PredecessorLink><PredecessorUID>1</PredecessorUID>${body}</PredecessorLink></Task>`,
    );
    expect(readProjectXml(xml).plan.deps).toEqual([{ predId: '1', succId: '2', type, lagDays }]);
  });

  it('fills in what a sparse file leaves out', () => {
    const { plan, warnings } = readProjectXml(
      '<project><Title>Only a title</Title><Tasks><Task><UID>7</UID><OutlineLevel>0</OutlineLevel>' +
        '<Start>sometime</Start><PercentComplete>250</PercentComplete></Task></Tasks></project>',
    );
    expect(plan.name).toBe('Only a title');
    expect(plan.startDate).toBeNull();
    expect(plan.tasks).toEqual([task('7', { name: 'Untitled task', percentComplete: 100 })]);
    expect(warnings).toEqual(['Left 1 date empty that could not be read.']);
  });
});

describe('the outline', () => {
  const row = (uid: number, level: number | null, number: string | null) =>
    `<Task><UID>${uid}</UID><Name>t${uid}</Name>` +
    (number === null ? '' : `<OutlineNumber>${number}</OutlineNumber>`) +
    (level === null ? '' : `<OutlineLevel>${level}</OutlineLevel>`) +
    '</Task>';
  const levels = (xml: string) => readProjectXml(xml).plan.tasks.map((t) => t.outlineLevel);

  it.each<[string, [number | null, string | null][], number[]]>([
    [
      'levels from 0',
      [
        [0, null],
        [1, null],
        [2, null],
        [1, null],
        [0, null],
      ],
      [1, 2, 3, 2, 1],
    ],
    [
      'levels from 3',
      [
        [3, null],
        [4, null],
        [3, null],
      ],
      [1, 2, 1],
    ],
    [
      'levels from 1',
      [
        [1, null],
        [2, null],
      ],
      [1, 2],
    ],
    // The number decides where it disagrees with the level.
    [
      'outline numbers',
      [
        [0, '1'],
        [0, '1.1'],
        [0, '1.1.1'],
        [7, '2'],
      ],
      [1, 2, 3, 1],
    ],
    [
      'numbers without levels',
      [
        [null, '1'],
        [null, '1.1'],
      ],
      [1, 2],
    ],
    [
      'a number that is not one',
      [
        [1, '1'],
        [2, 'x.1'],
        [3, ''],
      ],
      [1, 2, 3],
    ],
  ])('takes the hierarchy from %s', (_, rows, want) => {
    expect(levels(wrap(rows.map(([l, n], i) => row(i + 1, l, n)).join('')))).toEqual(want);
  });
});

describe('files that are not plans, broken or hostile', () => {
  it.each([
    ['plain text', 'just some words'],
    ['another XML format', '<?xml version="1.0"?><Workbook><Name>x</Name></Workbook>'],
    ['an empty file', ''],
  ])('turns %s into an empty plan with one warning', (_, text) => {
    expect(readProjectXml(text)).toEqual({
      plan: { name: 'Imported plan', startDate: null, tasks: [], deps: [], resources: [] },
      warnings: ['This does not look like an MSPDI file: no <Project> element found.'],
    });
  });

  it.each([
    [
      'internal entities',
      '<?xml version="1.0"?><!DOCTYPE Project [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><Project><Name>&b;</Name></Project>',
      /document type/,
    ],
    [
      'an external entity',
      '<?xml version="1.0"?><!DOCTYPE Project SYSTEM "file:///etc/passwd"><Project><Name>x</Name></Project>',
      /document type/,
    ],
    ['an unclosed element', '<Project><Name>x</Project>', /not well-formed XML/],
    ['an undeclared entity', '<Project><Name>&nbsp;</Name></Project>', /not well-formed XML/],
    [
      'a character beyond Unicode',
      '<Project><Name>&#1114112;</Name></Project>',
      /not well-formed XML/,
    ],
  ])('refuses %s', (_, text, message) => {
    expect(() => readProjectXml(text)).toThrow(message);
  });

  it('refuses a file over the size cap before parsing it', () => {
    const parse = vi.fn();
    const huge = wrap('') + ' '.repeat(MAX_PLAN_CHARS);
    expect(() => readProjectXml(huge, { parse })).toThrow(/larger than 20 MB/);
    expect(parse).not.toHaveBeenCalled();
  });

  it('reads up to the task cap and warns about the rest', () => {
    const tasks = Array.from({ length: 8 }, (_, i) => `<Task><UID>${i + 1}</UID></Task>`);
    const { plan, warnings } = readProjectXml(wrap(tasks.join('')), { maxTasks: 5 });
    expect(plan.tasks.map((t) => t.id)).toEqual(['1', '2', '3', '4', '5']);
    expect(warnings).toEqual(['Read the first 5 tasks and skipped 3 more tasks.']);
  });

  it('skips tasks without a UID or with a repeated one, each with a warning', () => {
    const { plan, warnings } = readProjectXml(
      wrap(
        '<Task><Name>no id</Name></Task><Task><UID>1</UID><Name>first</Name></Task>' +
          '<Task><UID>1</UID><Name>again</Name></Task><Task><UID> </UID></Task>',
      ),
    );
    expect(plan.tasks.map((t) => t.name)).toEqual(['first']);
    expect(warnings).toEqual([
      'Skipped 2 tasks without a UID.',
      'Skipped 1 task whose UID repeats an earlier task.',
    ]);
  });

  it('takes the five predefined entities and character references as text, not markup', () => {
    const { plan } = readProjectXml(
      wrap('<Task><UID>1</UID><Name>&lt;b&gt; &amp;amp; &quot;&apos; &#65;&#x42;</Name></Task>'),
    );
    expect(plan.tasks[0].name).toBe('<b> &amp; "\' AB');
  });
});
