// The calendar file of an event announcement. Its text is escaped as the calendar format asks,
// so a title or body can never add lines or properties to the file.

/** Backslash, semicolon and comma escaped; every line break written as "\n". */
export function escapeText(text: string): string {
  return text
    .replace(/\\/g, '\\\\')
    .replace(/;/g, '\\;')
    .replace(/,/g, '\\,')
    .replace(/\r\n|\r|\n/g, '\\n');
}

/** The file name: the title (or "event") without characters file systems refuse, + ".ics". */
export function calendarFileName(title: string): string {
  return (title.replace(/[\\/:*?"<>|]/g, '') || 'event') + '.ics';
}

function localDate(ms: number): string {
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;
}

export function calendarFile(title: string, body: string, eventAt: number): string {
  return [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'BEGIN:VEVENT',
    'DTSTART;VALUE=DATE:' + localDate(eventAt),
    'SUMMARY:' + escapeText(title),
    'DESCRIPTION:' + escapeText(body),
    'END:VEVENT',
    'END:VCALENDAR',
  ].join('\r\n');
}

/** Hands the event's calendar file to the browser as a download. */
export function downloadCalendarFile(title: string, body: string, eventAt: number): void {
  const blob = new Blob([calendarFile(title, body, eventAt)], { type: 'text/calendar' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = calendarFileName(title);
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
