// JSON values kept in local storage: a bad or missing value reads as the fallback, and a write
// that storage refuses is dropped.
export function readLocal<T>(key: string, fallback: T, ok: (v: unknown) => boolean): T {
  try {
    const raw = localStorage.getItem(key);
    if (raw === null) return fallback;
    const v: unknown = JSON.parse(raw);
    return ok(v) ? (v as T) : fallback;
  } catch {
    return fallback;
  }
}

export function writeLocal(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage unavailable: kept for this page only
  }
}

export const isPlainObject = (v: unknown) =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
