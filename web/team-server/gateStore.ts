// The sign-in gate's state: what stands in front of the application. A stored session opens the
// application at once and is checked in the background; without one the gate asks the built-in
// server whether it still needs setting up (then its set-up step) or shows the sign-in screen,
// which can also let the user work on this computer only until the next start.

import { create } from 'zustand';
import { setup_status } from './anonymousCalls';
import { check_remote_wipe } from './remoteWipe';
import { server_base } from './serverAddress';
import { ServerError } from './serverError';
import { session_token, stored_user, type ServerUser } from './serverUser';
import { refresh_current_user, sign_out } from './session';

export type GateStep = 'checking' | 'ready' | 'sign-in' | 'setup' | 'profile';

export interface GateState {
  step: GateStep;
  user: ServerUser | null;
  /** Working on this computer only: commands reach the local backend until the next start. */
  local: boolean;
  /** start() runs once a page. */
  started: boolean;
  start(): Promise<void>;
  signed_in(user: ServerUser | null, newAccount: boolean): void;
  profile_done(): void;
  show_sign_in(): void;
  work_locally(): Promise<void>;
}

export const CHECKING_TEXT = 'Checking your team server...';

let reload = () => {
  if (typeof location !== 'undefined') location.reload();
};

/** Tests see the reload a remote wipe asks for. */
export function set_gate_reload(fn: () => void): void {
  reload = fn;
}

/** velora-serve under its test hooks may open the page working locally, as after a sign-out. */
export function host_starts_local(): boolean {
  const host = (globalThis as { __VELORA_HOST__?: { startLocal?: unknown } }).__VELORA_HOST__;
  return host?.startLocal === true;
}

const ended = (e: unknown) => e instanceof ServerError && (e.status === 401 || e.status === 403);

async function step_without_session(): Promise<GateStep> {
  try {
    return (await setup_status(server_base())).needs_setup ? 'setup' : 'sign-in';
  } catch {
    return 'sign-in';
  }
}

// A stored session shows the application from the first frame; the check follows in start().
function first_state(): Pick<GateState, 'step' | 'user' | 'local'> {
  if (host_starts_local()) return { step: 'ready', user: null, local: true };
  const known = session_token() ? stored_user() : null;
  return { step: known ? 'ready' : 'checking', user: known, local: false };
}

export const useGate = create<GateState>((set, get) => ({
  ...first_state(),
  started: false,

  async start() {
    if (get().started || get().local) return;
    set({ started: true });
    const token = session_token();
    const known = stored_user();
    if (token && known) {
      set({ step: 'ready', user: known });
      if (await check_remote_wipe(true)) return reload();
      try {
        set({ user: await refresh_current_user() });
      } catch (e) {
        if (ended(e)) set({ step: 'sign-in', user: null });
      }
      return;
    }
    // Without a token, whether the server needs setting up is asked beside the wipe check.
    const without = token ? null : step_without_session();
    if (await check_remote_wipe()) return set({ step: 'sign-in', user: null });
    if (token) {
      try {
        set({ step: 'ready', user: await refresh_current_user() });
      } catch (e) {
        if (ended(e)) set({ step: 'sign-in', user: null });
        else set({ step: 'ready', user: stored_user() });
      }
      return;
    }
    set({ step: (await without) ?? 'sign-in' });
  },

  signed_in(user, newAccount) {
    set({ user, local: false, step: newAccount ? 'profile' : 'ready' });
  },

  profile_done() {
    set({ step: 'ready' });
  },

  show_sign_in() {
    set({ step: 'sign-in' });
  },

  async work_locally() {
    await sign_out();
    set({ step: 'ready', user: null, local: true });
  },
}));
