// When a repeating note reminder falls due next, stepped in local time so that a reminder keeps
// its time of day across clock changes.

const REPEATS = new Set(['daily', 'weekdays', 'weekly', 'monthly', 'yearly']);
const MAX_STEPS = 5000;

const days_in_month = (year: number, month: number) => new Date(year, month + 1, 0).getDate();

function add_months(start: Date, months: number): Date {
  const year = start.getFullYear();
  const month = start.getMonth() + months;
  const day = Math.min(start.getDate(), days_in_month(year, month));
  return new Date(
    year,
    month,
    day,
    start.getHours(),
    start.getMinutes(),
    start.getSeconds(),
    start.getMilliseconds(),
  );
}

const add_days = (d: Date, n: number) =>
  new Date(
    d.getFullYear(),
    d.getMonth(),
    d.getDate() + n,
    d.getHours(),
    d.getMinutes(),
    d.getSeconds(),
    d.getMilliseconds(),
  );

const weekend = (d: Date) => d.getDay() === 0 || d.getDay() === 6;

export function next_reminder_time(at: unknown, repeat: unknown, now: number): number | null {
  if (typeof at !== 'number' || !Number.isFinite(at)) return null;
  if (typeof repeat !== 'string' || !REPEATS.has(repeat)) return null;
  const start = new Date(at);
  let weekday = start;
  for (let k = 1; k <= MAX_STEPS; k++) {
    let next: Date;
    switch (repeat) {
      case 'daily':
        next = add_days(start, k);
        break;
      case 'weekly':
        next = add_days(start, 7 * k);
        break;
      case 'weekdays':
        weekday = add_days(weekday, 1);
        while (weekend(weekday)) weekday = add_days(weekday, 1);
        next = weekday;
        break;
      case 'monthly':
        next = add_months(start, k);
        break;
      default:
        next = add_months(start, 12 * k);
    }
    if (next.getTime() > now) return next.getTime();
  }
  return null;
}
