import { describe, expect, it } from 'vitest';
import { calendarFile, calendarFileName, escapeText } from './calendarFile';

describe('calendar file', () => {
  it.each([
    ['Town hall: 2/3', 'Town hall 23.ics'],
    ['a\\b*c?d"e<f>g|h', 'abcdefgh.ics'],
    [':/', 'event.ics'],
  ])('%j is saved as %j', (title, name) => {
    expect(calendarFileName(title)).toBe(name);
  });

  it('escapes text so a title cannot add lines or properties', () => {
    expect(escapeText('a\\b;c,d\r\ne\nf')).toBe('a\\\\b\\;c\\,d\\ne\\nf');
    const file = calendarFile(
      'Party\nEND:VEVENT',
      'Bring food; drinks, too',
      new Date(2027, 0, 5, 10).getTime(),
    );
    const lines = file.split('\r\n');
    expect(lines).toEqual([
      'BEGIN:VCALENDAR',
      'VERSION:2.0',
      'BEGIN:VEVENT',
      'DTSTART;VALUE=DATE:20270105',
      'SUMMARY:Party\\nEND:VEVENT',
      'DESCRIPTION:Bring food\\; drinks\\, too',
      'END:VEVENT',
      'END:VCALENDAR',
    ]);
  });
});
