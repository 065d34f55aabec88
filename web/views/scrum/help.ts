// The help topic of each scrum tab: a plain-text title, a lead and numbered points.
import { CARD_MEANING } from '../../scrum/stories';

export type TabKey = 'backlog' | 'poker' | 'board' | 'burndown' | 'velocity' | 'sprints';

export const TABS: readonly [TabKey, string, string][] = [
  ['backlog', '🗺', 'Backlog & Story Map'],
  ['poker', '🃏', 'Planning Poker'],
  ['board', '🏃', 'Sprint Board'],
  ['burndown', '📉', 'Burndown'],
  ['velocity', '📊', 'Velocity & Forecast'],
  ['sprints', '🗓', 'Sprints'],
];

export interface HelpTopic {
  title: string;
  lead: string;
  points: [string, string][];
  cards?: boolean;
}

export const HELP: Readonly<Record<TabKey, HelpTopic>> = {
  poker: {
    title: 'How planning poker works',
    lead: 'One person runs the screen and records each card as it is played; the cards stay face down until the table is complete.',
    points: [
      [
        'The numbers are size, not hours.',
        'A 5 is bigger and less certain than a 3; it is not a day and a half.',
      ],
      [
        'Keep the vote blind.',
        'Nobody sees a card before everyone has played, so nobody anchors on the loudest voice.',
      ],
      [
        'Read the split, don’t average it.',
        'A 2 next to an 8 means two people pictured different work. Find out which.',
      ],
      [
        'Ask the extremes, then re-vote.',
        'The highest and the lowest card explain their reasoning first; then play another round.',
      ],
      [
        'Keep an anchor pinned.',
        'One well-understood story of a known size gives every later estimate something real to be measured against.',
      ],
    ],
    cards: true,
  },
  backlog: {
    title: 'Backlog & story map',
    lead: 'The story map shows what each epic delivers; the backlog below it is the order the team will take the work in.',
    points: [
      [
        'Write thin vertical slices.',
        'Each story delivers something a user can see, with a narrative that says who wants it and why.',
      ],
      [
        'Definition of Ready is computed, not claimed.',
        'A story is ready when it has an estimate, testable criteria and no blocker: the list shows what is missing.',
      ],
      [
        'Refine little and often.',
        'A short refinement every week keeps the top of the backlog ready for the next sprint.',
      ],
    ],
  },
  board: {
    title: 'Running the sprint board',
    lead: 'The board shows the sprint’s stories by lane and by goal.',
    points: [
      [
        'WIP limits are the point.',
        'A column at its limit takes no new work until something leaves it.',
      ],
      [
        'Pull, don’t push.',
        'Take the next story when there is room for it, not when it is handed over.',
      ],
      [
        'Blocked is a state of the story, not a column.',
        'Mark a story blocked in its editor and say why; it keeps its place.',
      ],
    ],
  },
  burndown: {
    title: 'Reading the burndown',
    lead: 'The ideal line burns the commitment evenly over the working days; the actual line is the points still open each day.',
    points: [
      ['A staircase is healthy.', 'Stories finish one by one, and the line steps down with them.'],
      [
        'A flatline then a cliff is not.',
        'Nothing finishing for days usually means work is stuck or too big.',
      ],
      [
        'Vertical step-ups are scope added mid-sprint.',
        'Each one is logged with who added it and why.',
      ],
    ],
  },
  velocity: {
    title: 'Velocity and forecasting',
    lead: 'Velocity is the points a team delivers in a sprint; the forecast divides what is outstanding by it.',
    points: [
      [
        'Use a rolling average of the last three to five sprints.',
        'Older sprints describe a different team and a different product.',
      ],
      [
        'Committed versus delivered is the useful pair.',
        'A team that delivers what it commits to can plan.',
      ],
      [
        'Never push it upwards.',
        'Velocity measures; as soon as it is a target, the points inflate.',
      ],
    ],
  },
  sprints: {
    title: 'Sprints, capacity and goals',
    lead: 'Plan a sprint here: its team, capacity, goals, limits and definition of done, then start it.',
    points: [
      [
        'One sprint goal, in a sentence.',
        'It says why the sprint is worth running and becomes the first swimlane.',
      ],
      ['Capacity is advisory.', 'It warns before over-commitment; it does not stop it.'],
      [
        'Carry-over returns to the backlog.',
        'Unfinished stories go back to be chosen again, deliberately.',
      ],
    ],
  },
};

export const CARD_POINTS: [string, string][] = Object.entries(CARD_MEANING).sort(
  (a, b) => Number(a[0]) - Number(b[0]),
);
