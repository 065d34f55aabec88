// Start-up check of the host bridge: one command round trip through the host adapter, and the
// backend events, reported on the root element (data-bridge, data-bridge-result,
// data-last-event) where the hosts' tests read them.
const EVENTS = ['automations-fired', 'update-available'];
export const PROBE_KEY = 'bridge_probe';

function errorText(e: unknown): string {
  return typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
}

export async function runBridgeProbe(
  root: HTMLElement = document.documentElement,
  host: VeloraHost | undefined = window.__VELORA_HOST__,
): Promise<void> {
  if (!host) {
    root.dataset.bridge = 'absent';
    return;
  }
  for (const name of EVENTS) {
    await host.listen(name, (payload) => {
      root.dataset.lastEvent = `${name} ${JSON.stringify(payload)}`;
    });
  }
  try {
    root.dataset.bridgeResult = JSON.stringify(
      await host.invoke('load_setting', { key: PROBE_KEY }),
    );
    root.dataset.bridge = 'ok';
  } catch (e) {
    root.dataset.bridgeResult = errorText(e);
    root.dataset.bridge = 'error';
  }
}
