// Keeping team-server files on this computer: what each file's button says, and the summary
// after keeping them all.
import type { FileRef } from '../../board/types';

export interface OfflineEntry {
  /** A copy is on this computer. */
  present: boolean;
  pin: boolean;
}

export type OfflineIndex = Readonly<Record<string, OfflineEntry | undefined>>;

export const isServerFile = (f: Pick<FileRef, 'rel'>, signedIn: boolean): boolean =>
  signedIn && f.rel.startsWith('srv:');

export const serverId = (rel: string): string => rel.slice('srv:'.length);

export interface KeepButton {
  label: string;
  title: string;
  disabled: boolean;
}

export function keepButton(
  entry: OfflineEntry | undefined,
  busy: boolean,
  unreachable: boolean,
): KeepButton {
  const pinned = entry?.pin === true;
  const present = entry?.present === true || pinned;
  const label = busy
    ? 'Downloading…'
    : pinned
      ? '✓ Kept offline'
      : present
        ? 'Saved · Keep'
        : 'Keep offline';
  const title = pinned
    ? 'Kept on this computer until you remove it. Click to remove.'
    : present
      ? 'Saved on this computer because you opened it. Click to keep it permanently.'
      : unreachable
        ? 'Not saved on this computer, so it cannot open until you reconnect.'
        : 'Download it now so it opens without a connection.';
  return { label, title, disabled: busy || (!present && unreachable) };
}

/** The server files not yet pinned, each once. */
export function filesToKeep(
  files: readonly FileRef[],
  index: OfflineIndex,
  signedIn: boolean,
): FileRef[] {
  const seen = new Set<string>();
  return files.filter((f) => {
    if (!isServerFile(f, signedIn) || seen.has(f.rel)) return false;
    seen.add(f.rel);
    return index[serverId(f.rel)]?.pin !== true;
  });
}

export function keepAllSummary(kept: number, failed: readonly string[]): string {
  if (failed.length > 0)
    return `${kept} kept offline, ${failed.length} could not be downloaded (${failed.slice(0, 3).join(', ')})`;
  return `${kept} ${kept === 1 ? 'file' : 'files'} kept on this computer`;
}
