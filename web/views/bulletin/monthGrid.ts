// The days of a month view that starts its weeks on Monday, as many weeks as the month needs.

export interface GridDay {
  /** Local midnight. */
  start: number;
  day: number;
  inMonth: boolean;
}

export function monthGrid(year: number, month: number): GridDay[][] {
  const first = new Date(year, month, 1);
  const lead = (first.getDay() + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  const weeks = Math.ceil((lead + days) / 7);
  const out: GridDay[][] = [];
  for (let w = 0; w < weeks; w++) {
    const week: GridDay[] = [];
    for (let i = 0; i < 7; i++) {
      const d = new Date(year, month, 1 - lead + w * 7 + i);
      week.push({ start: d.getTime(), day: d.getDate(), inMonth: d.getMonth() === month });
    }
    out.push(week);
  }
  return out;
}

export function sameDay(a: number, b: number): boolean {
  const x = new Date(a);
  const y = new Date(b);
  return (
    x.getFullYear() === y.getFullYear() &&
    x.getMonth() === y.getMonth() &&
    x.getDate() === y.getDate()
  );
}
