// The grid layouts in local storage, per scope. Every write bumps one version so that each grid
// on the page redraws; preferences arriving from a team server do the same.
import { create } from 'zustand';
import {
  ALL_SCOPE,
  LAYOUT_PARTS,
  layoutKey,
  readLayout,
  type HomeLayout,
  type LayoutPart,
} from './layout';

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage unavailable: the layout lasts for this page only
  }
}

function remove(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // nothing stored to remove
  }
}

export const useLayoutVersion = create<{ version: number }>()(() => ({ version: 0 }));
const bump = () => useLayoutVersion.setState((s) => ({ version: s.version + 1 }));

if (typeof window !== 'undefined') {
  window.addEventListener('velora:prefs-synced', bump);
  window.addEventListener('storage', (e) => {
    if (e.key === null || e.key.startsWith('velora.home-')) bump();
  });
}

export function loadLayout(scope: string): HomeLayout {
  return readLayout(scope, read);
}

interface PartValue {
  widgets: HomeLayout['shown'];
  order: HomeLayout['order'];
  sizes: HomeLayout['sizes'];
}

/** Stores one part of a scope's layout as given. */
export function saveLayoutPart<P extends LayoutPart>(
  scope: string,
  part: P,
  value: PartValue[P],
): void {
  write(layoutKey(part, scope), value);
  bump();
}

/** Removes a scope's stored layout: home returns to the defaults, a programme to home's. */
export function resetLayout(scope: string): void {
  for (const part of LAYOUT_PARTS) remove(layoutKey(part, scope));
  bump();
}

/** Copies the all-projects shown cards and order into a programme's scope. */
export function copyFromAll(scope: string): void {
  if (scope === ALL_SCOPE) return;
  const all = loadLayout(ALL_SCOPE);
  write(layoutKey('widgets', scope), all.shown);
  write(layoutKey('order', scope), all.order);
  bump();
}
