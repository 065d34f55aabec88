// The timers of the offline copy: the first sync pass soon after start, then every two minutes,
// and the review offered when the link comes back with changes waiting.

import { set_get_cache_store, type GetCacheStore } from '../getCache';
import { set_offline_reset } from '../localData';
import { is_offline } from '../reachability';
import { set_offline_file_store } from '../routing/offlineFiles';
import type { Obj } from './boardCopies';
import { sealed_offline_files } from './offlineFilesStore';
import {
  cache,
  cache_delete,
  cache_set,
  fire,
  queue,
  reset_offline_store,
  wait_offline_load,
} from './offlineState';
import { set_review_invoke } from './reviewReplay';
import { set_sync_invoke, sync_offline_copy } from './syncPass';

export const FIRST_PASS_MS = 4_000;
export const PASS_EVERY_MS = 120_000;
export const REVIEW_AFTER_LOAD_MS = 1_500;

/** The GET replies and raw boards of the routing, kept in the offline copy. */
export const sealed_get_cache: GetCacheStore = {
  get: (key) => cache.get(key),
  has: (key) => cache.has(key),
  set: (key, value) => cache_set(key, value),
  clear: () => {
    for (const k of [...cache.keys()])
      if (k.startsWith('GET|') || k.startsWith('__raw|')) cache_delete(k);
  },
};

/** Puts the offline copy behind the routing's GET cache and kept files. */
export function use_offline_copy(): void {
  set_get_cache_store(sealed_get_cache);
  set_offline_file_store(sealed_offline_files);
  set_offline_reset(reset_offline_store);
}

let stop: (() => void) | null = null;

export function start_offline_sync(
  invoke: (name: string, args?: Obj) => Promise<unknown>,
): () => void {
  stop?.();
  use_offline_copy();
  set_sync_invoke(invoke);
  set_review_invoke(invoke);
  let wasOffline = is_offline();
  const onNet = () => {
    const now = is_offline();
    if (wasOffline && !now) {
      if (queue.length > 0) fire('velora:offline-review');
      else void sync_offline_copy();
    }
    wasOffline = now;
  };
  // A change queued for want of a connection: the model may have gone offline without saying
  // so (a blip is announced only after a while), and its return must still offer the review.
  const onQueue = () => {
    if (queue.length > 0 && is_offline()) wasOffline = true;
  };
  const first = setTimeout(() => void sync_offline_copy(), FIRST_PASS_MS);
  const every = setInterval(() => void sync_offline_copy(), PASS_EVERY_MS);
  let review: ReturnType<typeof setTimeout> | null = null;
  void wait_offline_load().then(() => {
    if (queue.length > 0 && !is_offline()) {
      review = setTimeout(() => fire('velora:offline-review'), REVIEW_AFTER_LOAD_MS);
    }
  });
  window.addEventListener('velora:net-changed', onNet);
  window.addEventListener('velora:offline-queue', onQueue);
  stop = () => {
    clearTimeout(first);
    clearInterval(every);
    if (review) clearTimeout(review);
    window.removeEventListener('velora:net-changed', onNet);
    window.removeEventListener('velora:offline-queue', onQueue);
    stop = null;
  };
  return stop;
}
