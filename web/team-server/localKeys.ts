// Local and session storage that may be missing or refuse (private windows, quota): reads answer
// null and writes report whether they happened.

export function local_get(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

// Set once a remote wipe begins on a page that reloads after it: an answer still in flight (a
// preference pull) must not write the wiped keys back before the reload.
let held = false;

export function hold_local_writes(on = true): void {
  held = on;
}

export function local_set(key: string, value: string): boolean {
  if (held) return false;
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function local_remove(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // Nothing stored, nothing to remove.
  }
}

export function local_available(): boolean {
  try {
    return typeof localStorage !== 'undefined' && localStorage !== null;
  } catch {
    return false;
  }
}

/** Every local key, for the sweeps that remove a user's or the company's data. */
export function local_keys(): string[] {
  try {
    const keys: string[] = [];
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i);
      if (k !== null) keys.push(k);
    }
    return keys;
  } catch {
    return [];
  }
}

export function read_json<T>(key: string): T | null {
  const text = local_get(key);
  if (text === null) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}
