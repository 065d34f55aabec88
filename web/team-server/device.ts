// The record of this computer sent with every sign-in and sign-up. The id is made once and
// survives sign-outs, other users and remote wipes.

import { local_get, local_set } from './localKeys';

export const DEVICE_ID_KEY = 'velora.device.fallback';
export const DEVICE_NAME_KEY = 'velora.device.name';
// The version the team server knows this client by (not the program's own version).
export const CLIENT_APP_VERSION = '1.5.0';

export interface DeviceRecord {
  device_fingerprint: string;
  device_name: string;
  os: string;
  app_version: string;
}

export function detect_os(userAgent: string = globalThis.navigator?.userAgent ?? ''): string {
  if (/windows/i.test(userAgent)) return 'Windows';
  if (/mac os x|macintosh/i.test(userAgent)) return 'macOS';
  if (/linux/i.test(userAgent)) return 'Linux';
  return 'Unknown';
}

function new_device_id(): string {
  const bytes = new Uint8Array(24);
  crypto.getRandomValues(bytes);
  return 'dev-' + Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export function device_id(): string {
  const stored = local_get(DEVICE_ID_KEY);
  if (stored !== null && stored.length >= 16) return stored;
  const id = new_device_id();
  local_set(DEVICE_ID_KEY, id);
  return id;
}

let record: DeviceRecord | null = null;

/** Computed once per page. */
export function device_record(): DeviceRecord {
  if (record) return record;
  const os = detect_os();
  const chosen = (local_get(DEVICE_NAME_KEY) ?? '').trim();
  record = {
    device_fingerprint: device_id(),
    device_name: chosen !== '' ? chosen : os + ' PC',
    os,
    app_version: CLIENT_APP_VERSION,
  };
  return record;
}

/** Forgets the computed record, as a reload does (tests). */
export function forget_device_record(): void {
  record = null;
}
