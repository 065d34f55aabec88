// Text rules shared by the plan and spreadsheet files: reading numbers, percentages, XML text,
// local date-times and hour durations. Pure.

const DECIMAL_START = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/;

/** A number as it stands; anything else by the decimal number at the start of its text. */
export function readNumber(value: unknown, fallback = 0): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : fallback;
  if (value === null || value === undefined) return fallback;
  const m = DECIMAL_START.exec(String(value));
  if (!m) return fallback;
  const n = Number(m[1]);
  return Number.isFinite(n) ? n : fallback;
}

export function percentOf(value: unknown): number {
  return Math.round(Math.min(100, Math.max(0, readNumber(value))));
}

const ENTITIES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&apos;',
};

// Characters XML 1.0 cannot carry: C0 controls other than tab, line feed and carriage return,
// the two non-characters U+FFFE and U+FFFF, and halves of surrogate pairs standing alone.
const NOT_XML =
  // eslint-disable-next-line no-control-regex
  /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** Text made safe for an XML element or attribute. */
export function xmlText(value: unknown): string {
  const text = value === null || value === undefined ? '' : String(value);
  return text.replace(NOT_XML, '').replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Local time as year-month-dayThh:mm:ss, without a zone; '' for a missing or bad time. */
export function localDateTime(t: unknown): string {
  if (typeof t !== 'number' || !Number.isFinite(t)) return '';
  const d = new Date(t);
  if (Number.isNaN(d.getTime())) return '';
  const year = String(d.getFullYear()).padStart(4, '0');
  return (
    `${year}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}` +
    `T${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`
  );
}

const LOCAL_FORM =
  /^(\d{4})-(\d{1,2})-(\d{1,2})(?:T(\d{1,2}):(\d{1,2})(?::(\d{1,2}(?:\.\d+)?))?)?$/;

/** The reverse of `localDateTime`; other text goes to the general date parser. */
export function parseLocalDateTime(text: string): number | null {
  const s = text.trim();
  if (!s) return null;
  const m = LOCAL_FORM.exec(s);
  if (m) {
    const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
    const t = new Date(
      y,
      mo - 1,
      d,
      Number(m[4] ?? 0),
      Number(m[5] ?? 0),
      Math.floor(Number(m[6] ?? 0)),
    );
    t.setFullYear(y);
    return Number.isNaN(t.getTime()) ? null : t.getTime();
  }
  const t = Date.parse(s);
  return Number.isNaN(t) ? null : t;
}

/** Hours as PT<h>H<m>M0S; negative hours count as none. */
export function durationText(hours: number): string {
  const h = Number.isFinite(hours) && hours > 0 ? hours : 0;
  let whole = Math.floor(h);
  let minutes = Math.round((h - whole) * 60);
  if (minutes === 60) {
    whole += 1;
    minutes = 0;
  }
  return `PT${whole}H${minutes}M0S`;
}

const DURATION = /^PT(?:(\d+(?:\.\d+)?)H)?(?:(\d+(?:\.\d+)?)M)?(?:(\d+(?:\.\d+)?)S)?$/;

/** A PT…H…M…S duration in hours; days or anything else give 0. */
export function parseDurationHours(text: string): number {
  const m = DURATION.exec(text.trim());
  if (!m) return 0;
  const part = (s: string | undefined) => (s === undefined ? 0 : Number(s));
  return part(m[1]) + part(m[2]) / 60 + part(m[3]) / 3600;
}
