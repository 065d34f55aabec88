// The company's limit on how long a computer may work offline before it must reconnect.

import { is_offline } from '../reachability';
import { cache } from './offlineState';

export const DEFAULT_OFFLINE_DAYS = 30;
const DAY_MS = 86_400_000;

export function offline_days_limit(): number {
  try {
    const policy = JSON.parse(localStorage.getItem('velora.policy.v1') ?? 'null') as {
      offline_days?: unknown;
    } | null;
    const days = policy?.offline_days;
    return typeof days === 'number' && days >= 1 ? days : DEFAULT_OFFLINE_DAYS;
  } catch {
    return DEFAULT_OFFLINE_DAYS;
  }
}

export function last_server_read(): number | null {
  const at = cache.get('__at');
  return typeof at === 'number' ? at : null;
}

export function days_since_server_read(now = Date.now()): number {
  const at = last_server_read();
  return at === null ? 0 : (now - at) / DAY_MS;
}

export function offline_lock_active(now = Date.now()): boolean {
  return (
    is_offline() &&
    last_server_read() !== null &&
    days_since_server_read(now) > offline_days_limit()
  );
}
