// Which view keys exist and which are application pages (they need no open board). The shell's
// router owns the table and hands it here, so that views and flows can ask without importing
// the shell.
let appLevel: Readonly<Record<string, boolean>> = {};

export function setViewKeys(table: Readonly<Record<string, boolean>>): void {
  appLevel = table;
}

// An unknown key shows the table view.
export function resolveViewKey(key: string): string {
  return Object.hasOwn(appLevel, key) ? key : 'table';
}

export function isAppLevel(key: string): boolean {
  return appLevel[resolveViewKey(key)] ?? false;
}
