// The table of the 22 column types.

import type { ComponentType } from 'react';
import { type AggregateFn, type SortFn, type TextFn, TYPE_LOGIC } from './cellLogic';
import {
  type CellProps,
  CheckboxCell,
  DateCell,
  EmailCell,
  LabelCell,
  LinkCell,
  NumberCell,
  PeopleCell,
  PhoneCell,
  ProgressCell,
  RatingCell,
  TextCell,
  TimeTrackingCell,
} from './valueCells';
import { COLUMN_ICONS, DependencyCell, FormulaCell, MirrorCell } from './linkedCells';
import {
  DropdownCell,
  FilesCell,
  LocationCell,
  TagsCell,
  TimelineCell,
  WorldClockCell,
} from './structuredCells';

export interface ColumnType {
  label: string;
  icon: string;
  width: number;
  defaultSettings?: Record<string, unknown>;
  Cell: ComponentType<CellProps>;
  sort?: SortFn;
  aggregate?: AggregateFn;
  text?: TextFn;
}

export const columnTypeOrder = [
  'text',
  'status',
  'priority',
  'number',
  'date',
  'timeline',
  'people',
  'tags',
  'dropdown',
  'checkbox',
  'progress',
  'rating',
  'formula',
  'link',
  'email',
  'phone',
  'location',
  'files',
  'dependency',
  'worldclock',
  'time_tracking',
  'mirror',
] as const;

export type ColumnTypeKey = (typeof columnTypeOrder)[number];

const label = (id: number, text: string, color: string) => ({ id, text, color });

const base: Record<ColumnTypeKey, Omit<ColumnType, 'sort' | 'aggregate' | 'text'>> = {
  text: { label: 'Text', icon: 'T', width: 200, Cell: TextCell },
  status: {
    label: 'Status',
    icon: '◉',
    width: 180,
    defaultSettings: {
      labels: [
        label(0, 'Not started', '#8A94A6'),
        label(1, 'In progress', '#2F6FB5'),
        label(2, 'Blocked', '#B23A48'),
        label(3, 'Complete', '#368151'),
      ],
    },
    Cell: LabelCell,
  },
  priority: {
    label: 'Priority',
    icon: '⚑',
    width: 170,
    defaultSettings: {
      labels: [
        label(0, 'Low', '#7C8798'),
        label(1, 'Medium', '#2F6FB5'),
        label(2, 'High', '#A96131'),
        label(3, 'Critical', '#A32E3C'),
      ],
    },
    Cell: LabelCell,
  },
  number: { label: 'Numbers', icon: '#', width: 150, Cell: NumberCell },
  date: { label: 'Date', icon: '📅', width: 175, Cell: DateCell },
  timeline: { label: 'Timeline', icon: '▭', width: 480, Cell: TimelineCell },
  people: { label: 'People', icon: '👤', width: 175, Cell: PeopleCell },
  tags: { label: 'Tags', icon: '🏷', width: 190, defaultSettings: { options: [] }, Cell: TagsCell },
  dropdown: {
    label: 'Dropdown',
    icon: '▾',
    width: 185,
    defaultSettings: { options: ['Option A', 'Option B'], multi: false },
    Cell: DropdownCell,
  },
  checkbox: { label: 'Checkbox', icon: '☑', width: 150, Cell: CheckboxCell },
  progress: { label: 'Progress', icon: '▰', width: 165, Cell: ProgressCell },
  rating: { label: 'Rating', icon: '★', width: 160, defaultSettings: { max: 5 }, Cell: RatingCell },
  formula: {
    label: 'Formula',
    icon: 'ƒ',
    width: 170,
    defaultSettings: { src: '' },
    Cell: FormulaCell,
  },
  link: { label: 'Link', icon: '🔗', width: 195, Cell: LinkCell },
  email: { label: 'Email', icon: '✉', width: 205, Cell: EmailCell },
  phone: { label: 'Phone', icon: '☎', width: 180, Cell: PhoneCell },
  location: {
    label: 'Location',
    icon: '📍',
    width: 200,
    defaultSettings: { provider: 'google' },
    Cell: LocationCell,
  },
  files: { label: 'Files', icon: '📎', width: 165, Cell: FilesCell },
  dependency: { label: 'Dependency', icon: '⇢', width: 195, Cell: DependencyCell },
  worldclock: {
    label: 'World Clock',
    icon: '🌍',
    width: 185,
    defaultSettings: { tz: 'Europe/London' },
    Cell: WorldClockCell,
  },
  time_tracking: { label: 'Time Tracking', icon: '⏱', width: 200, Cell: TimeTrackingCell },
  mirror: { label: 'Mirror', icon: '🪞', width: 195, Cell: MirrorCell },
};

export const columnTypes: Record<ColumnTypeKey, ColumnType> &
  Record<string, ColumnType | undefined> = Object.fromEntries(
  columnTypeOrder.map((key) => [key, { ...base[key], ...TYPE_LOGIC[key] }]),
) as Record<ColumnTypeKey, ColumnType>;

for (const key of columnTypeOrder) COLUMN_ICONS[key] = columnTypes[key].icon;

/** A fresh copy of a type's default settings, for a new column. */
export function defaultSettingsFor(type: string): Record<string, unknown> {
  const d = columnTypes[type]?.defaultSettings;
  return d ? (JSON.parse(JSON.stringify(d)) as Record<string, unknown>) : {};
}
