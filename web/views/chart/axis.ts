// The value axis of the column and line charts: steps of 1, 2, 2.5 or 5 times a power of ten,
// at most four of them, and whole steps when the chart counts items (a count of 0.75 means
// nothing).

export interface AxisScale {
  /** The value at the top of the plot; bars are drawn against it. */
  top: number;
  /** Tick values from 0 to `top`. */
  ticks: number[];
}

const MULTIPLES = [1, 2, 2.5, 5, 10];

export function axisScale(max: number, whole: boolean): AxisScale {
  const hi = Number.isFinite(max) && max > 0 ? max : 1;
  const rough = hi / 4;
  const power = 10 ** Math.floor(Math.log10(rough));
  let step = MULTIPLES.map((m) => m * power).find(
    (s) => s >= rough && (!whole || Number.isInteger(s)),
  );
  if (step === undefined || (whole && step < 1)) step = Math.max(1, Math.ceil(rough));
  const n = Math.max(1, Math.ceil(hi / step - 1e-9));
  const ticks = Array.from({ length: n + 1 }, (_, i) => Number((i * step).toPrecision(12)));
  return { top: ticks[n], ticks };
}
