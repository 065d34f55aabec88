/// <reference types="vite/client" />
// Start-up check of the host bridge: one command round trip through the host adapter and the
// backend events, reported in the page and on the root element for the hosts' tests.
import './bridgeProbe.css';

const EVENTS = ['automations-fired', 'update-available'];

function statusLine(doc: Document): HTMLElement {
  let el = doc.getElementById('bridge-probe');
  if (!el) {
    el = doc.createElement('p');
    el.id = 'bridge-probe';
    doc.body.appendChild(el);
  }
  return el;
}

function errorText(e: unknown): string {
  return typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
}

export async function runBridgeProbe(
  doc: Document = document,
  host: VeloraHost | undefined = window.__VELORA_HOST__,
): Promise<void> {
  const root = doc.documentElement;
  const line = statusLine(doc);
  if (!host) {
    root.dataset.bridge = 'absent';
    line.textContent = 'No host: preview mode.';
    return;
  }
  for (const name of EVENTS) {
    await host.listen(name, (payload) => {
      root.dataset.lastEvent = `${name} ${JSON.stringify(payload)}`;
      line.dataset.event = root.dataset.lastEvent;
      line.textContent = `${line.dataset.summary ?? ''} · event ${root.dataset.lastEvent}`;
    });
  }
  try {
    const value = await host.invoke('load_setting', { key: 'theme' });
    root.dataset.bridgeResult = JSON.stringify(value);
    root.dataset.bridge = 'ok';
  } catch (e) {
    root.dataset.bridgeResult = errorText(e);
    root.dataset.bridge = 'error';
  }
  line.dataset.summary = `${host.kind} bridge ${root.dataset.bridge}: load_setting(theme) → ${root.dataset.bridgeResult}`;
  line.textContent = line.dataset.summary;
}

if (typeof window !== 'undefined' && typeof document !== 'undefined') void runBridgeProbe();
