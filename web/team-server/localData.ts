// What one user or one company leaves on this computer, and how it is removed: when another
// person signs in, and when an administrator wipes the device.

import { local_get, local_keys, local_remove, local_set } from './localKeys';
import { DEVICE_ID_KEY } from './device';

export const OWNER_KEY = 'velora.session.owner';
export const OFFLINE_DB = 'velora-offline';
export const COVERS_DB = 'velora-covers';

const PER_USER_KEYS = [
  'velora.v41.tasks',
  'velora.v41.announcements',
  'velora.note-drafts',
  'velora.note-open',
  'velora.note-new',
  'velora.task-open',
  'velora.task-new',
  'velora.topsearch.queries',
  'velora.topsearch.recent',
  'velora.palette.recent',
  'velora.lastBoardId',
  'velora.chatdock.last',
  'velora.proj-meta',
  'velora.docs.v1',
  'velora.reports.v1',
  'velora.scrum.v1',
  'velora.server.workspace',
];
const PER_USER_PREFIXES = ['velora.sync.outbox.', 'velora.sync.meta.'];

/** Resolves once the database is gone, blocked or absent; never fails. */
export function delete_database(name: string): Promise<void> {
  const idb = (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  if (!idb) return Promise.resolve();
  return new Promise((resolve) => {
    try {
      const req = idb.deleteDatabase(name);
      req.onsuccess = () => resolve();
      req.onerror = () => resolve();
      req.onblocked = () => resolve();
    } catch {
      resolve();
    }
  });
}

/** Deletes the offline copy's key from the computer's credential store through the host. */
async function delete_offline_key(): Promise<void> {
  const host = (
    globalThis as { __VELORA_HOST__?: { invoke(cmd: string, args?: object): Promise<unknown> } }
  ).__VELORA_HOST__;
  if (!host) return;
  try {
    await host.invoke('offline_key_delete', {});
  } catch {
    // A key that cannot be deleted is unreadable without the database it encrypted.
  }
}

let offlineReset: () => Promise<void> = async () => {
  await delete_database(OFFLINE_DB);
  await delete_offline_key();
};

/** The offline store installs its own reset (which also empties its memory) here. */
export function set_offline_reset(reset: () => Promise<void>): void {
  offlineReset = reset;
}

export async function reset_offline_store(): Promise<void> {
  try {
    await offlineReset();
  } catch {
    // The next user's data arrives either way; a leftover is overwritten or unreadable.
  }
}

/** Records who owns this computer's data; another person's data goes first. */
export async function claim_session_owner(userId: string): Promise<void> {
  const owner = local_get(OWNER_KEY);
  if (owner !== null && owner !== userId) {
    await reset_offline_store();
    for (const key of local_keys()) {
      if (PER_USER_KEYS.includes(key) || PER_USER_PREFIXES.some((p) => key.startsWith(p))) {
        local_remove(key);
      }
    }
  }
  local_set(OWNER_KEY, userId);
}

const PRODUCT_KEY = /^velora[^a-z0-9]/i;

/** Leaves the computer like a new install: only the device id survives. */
export async function wipe_local_data(): Promise<void> {
  for (const key of local_keys()) {
    if (key !== DEVICE_ID_KEY && PRODUCT_KEY.test(key)) local_remove(key);
  }
  try {
    sessionStorage.clear();
  } catch {
    // No session storage, nothing to clear.
  }
  await reset_offline_store();
  await delete_database(COVERS_DB);
}
