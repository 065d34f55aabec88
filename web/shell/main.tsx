// Entry module: boots the front end in a fixed order (see the numbered steps).
import '../ui/app.css';
import { lazy, Suspense, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { setMirrorModuleLoader, setServerRequest, useBoard } from '../board/board';
import { server_request } from '../team-server/serverRequest';
import { is_signed_in } from '../team-server/serverTransport';
import {
  applyDrawerWidth,
  applyStoredTheme,
  copyLegacyKeys,
  createErrorReporter,
  installErrorHandlers,
  showStartupErrorPage,
  startPopupKeeper,
} from './boot';
import { OuterErrorBoundary } from './boundaries';
import { SignInGate } from '../views/gate/SignInGate';
import { GateCard } from '../views/gate/GateParts';
import { DialogHost, notice } from '../ui/Dialog';
import { hasHost, startOfflineMode } from '../ipc/ipc';
import { runBridgeProbe } from './bridgeProbe';
import { startLocalMirror } from '../ui/navigation/localMirror';
import { start_branding } from '../team-server/branding';
import { install_prefs_sync } from '../team-server/sync/prefsSync';
import { install_team_docs } from './teamDocs';
import { install_cover_sync, send_cover } from '../team-server/covers';
import { localCovers, setCoverSender } from '../board/covers';

// 1. The shared modules imported above have run their module code by now.

// 2. The offline sync loop starts once the loading script has finished; the branding timers
// start with it (they ask nothing while signed out).
if (is_signed_in()) setTimeout(startOfflineMode, 0);
start_branding();
// Board documents and scrum documents are kept on the team server while signed in.
install_team_docs();

// The store refreshes mirror columns through this module, loaded on first need.
setMirrorModuleLoader(() => import('../board/mirrorResolve'));

// Signed in, the store reads the items' comment counts from the team server.
setServerRequest((method, path, body) => server_request(method, path, body));

// 3. and 4.
copyLegacyKeys();
applyDrawerWidth();
applyStoredTheme(useBoard.getState().theme);

// 5. Last-resort error handling.
const reporter = createErrorReporter({
  hasHost: hasHost(),
  toast: (text) => useBoard.getState().say(text),
});
installErrorHandlers(reporter);

void runBridgeProbe();

// What the page keeps locally is copied into the database, and read back from it.
startLocalMirror();

// velora-serve exists for browser tests and development: give those a handle on the view key.
if (window.__VELORA_HOST__?.kind === 'serve') {
  Object.defineProperty(window, '__VELORA_SHELL__', {
    value: Object.freeze({
      setView: (key: string) => useBoard.getState().setView(key),
      view: () => useBoard.getState().view,
    }),
  });
}

function stackOf(e: unknown): string {
  if (e instanceof Error) return e.stack || `${e.name}: ${e.message}`;
  return String(e);
}

// The shell and its pages load beside the first frames, which wait only for the gate: until
// the shell is there, the gate's card stands in for it.
const shellModule = import('./AppShell');
const AppShell = lazy(() => shellModule.then((m) => ({ default: m.AppShell })));

function Root() {
  useEffect(() => reporter.markRendered(), []);
  return (
    <OuterErrorBoundary>
      <SignInGate>
        <Suspense
          fallback={
            <GateCard>
              <p className="gate-checking" role="status">
                Starting...
              </p>
            </GateCard>
          }
        >
          <AppShell />
        </Suspense>
      </SignInGate>
      <DialogHost />
    </OuterErrorBoundary>
  );
}

// 6. First render.
try {
  const el = document.getElementById('root');
  if (!el) throw new Error('#root element missing from index.html');
  createRoot(el, {
    onUncaughtError: (error) => {
      if (!reporter.isRendered())
        showStartupErrorPage('Crash during initial render', stackOf(error));
      else reporter.report('Uncaught error', stackOf(error));
    },
  }).render(<Root />);
} catch (e) {
  showStartupErrorPage('Crash during initial render', stackOf(e));
}

// 7. Keep fixed menus and pop-ups inside the window.
startPopupKeeper();

// 8. Favourites and the Home layout follow the user between computers; covers are shared with
// the team before every pull.
install_cover_sync(localCovers, (title, body) => void notice(title, { body, tone: 'error' }));
setCoverSender((boardId) => void send_cover(boardId));
install_prefs_sync();
