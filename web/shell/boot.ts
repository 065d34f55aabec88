// Start-up pieces that run before and around the first render.

// The earlier product stored its keys under "kest"; copy them once, never over our own.
export function copyLegacyKeys(storage: Storage = localStorage): void {
  try {
    if (storage.getItem('velora.legacy-keys')) return;
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const k = storage.key(i);
      if (k !== null) keys.push(k);
    }
    for (const k of keys) {
      const m = /^kest([._-])(.*)$/s.exec(k);
      if (!m) continue;
      const target = `velora${m[1]}${m[2]}`;
      if (storage.getItem(target) !== null) continue;
      const v = storage.getItem(k);
      if (v !== null) storage.setItem(target, v);
    }
    storage.setItem('velora.legacy-keys', '1');
  } catch {
    // storage unavailable: try again next start
  }
}

export function applyDrawerWidth(): void {
  try {
    const w = Number(localStorage.getItem('velora.drw'));
    if (Number.isFinite(w) && w > 0) {
      document.documentElement.style.setProperty('--drw', `${w}px`);
    }
  } catch {
    // keep the style sheet's width
  }
}

// The sign-in gate draws before the shell starts the store, in the stored theme too.
export function applyStoredTheme(fallback: string): void {
  let theme = fallback;
  try {
    theme = localStorage.getItem('velora.theme') || fallback;
  } catch {
    // the fallback stands
  }
  document.documentElement.setAttribute('data-theme', theme);
}

// Built with text nodes, so nothing in the report can become markup.
export function showStartupErrorPage(title: string, details: string): void {
  const body =
    document.body ?? document.documentElement.appendChild(document.createElement('body'));
  body.replaceChildren();
  const page = document.createElement('main');
  page.className = 'startup-error';
  const h1 = document.createElement('h1');
  h1.textContent = 'Velora failed to start';
  const h2 = document.createElement('h2');
  h2.textContent = title;
  const pre = document.createElement('pre');
  pre.textContent = details;
  const hint = document.createElement('p');
  hint.textContent = 'Press Ctrl+Shift+I → Console for the full stack trace.';
  page.append(h1, h2, pre, hint);
  body.appendChild(page);
}

export interface ErrorReporter {
  report(title: string, details: string, fromBridge?: boolean): void;
  markRendered(): void;
  isRendered(): boolean;
}

// Before the first render an error replaces the page; after it, it becomes a toast.
export function createErrorReporter(opts: {
  hasHost: boolean;
  toast: (text: string) => void;
}): ErrorReporter {
  let rendered = false;
  return {
    markRendered() {
      rendered = true;
    },
    isRendered: () => rendered,
    report(title, details, fromBridge = false) {
      if (!opts.hasHost && fromBridge) {
        console.warn(`${title}: ${details}`);
        return;
      }
      console.error(`${title}: ${details}`);
      if (!rendered) {
        showStartupErrorPage(title, details);
      } else {
        opts.toast('Something went wrong: ' + details.split('\n')[0]);
      }
    },
  };
}

// Errors that only say the host bridge is missing (a plain browser preview).
function mentionsBridge(text: string): boolean {
  return /__VELORA_HOST__|__TAURI|ipc\.localhost/i.test(text);
}

function reasonText(reason: unknown): string {
  if (reason instanceof Error) return reason.message || String(reason);
  if (typeof reason === 'string') return reason;
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

export function installErrorHandlers(reporter: ErrorReporter): () => void {
  const onError = (e: ErrorEvent) => {
    const details = `${e.message}\n\n${[e.filename, e.lineno, e.colno].join(':')}`;
    reporter.report('Uncaught error', details, mentionsBridge(details));
  };
  const onRejection = (e: PromiseRejectionEvent) => {
    const text = reasonText(e.reason);
    reporter.report('Unhandled promise rejection', text, mentionsBridge(text));
  };
  window.addEventListener('error', onError);
  window.addEventListener('unhandledrejection', onRejection);
  return () => {
    window.removeEventListener('error', onError);
    window.removeEventListener('unhandledrejection', onRejection);
  };
}

const POPUP_SELECTOR = '[role="menu"], [role="listbox"], [data-popup], .popup, .menu, .ctx-menu';

// Keeps fixed-position menus and pop-ups inside the window, 8 px from its edges.
export function startPopupKeeper(): () => void {
  let frame = 0;
  const fit = () => {
    frame = 0;
    const w = window.innerWidth;
    const h = window.innerHeight;
    for (const el of Array.from(document.querySelectorAll<HTMLElement>(POPUP_SELECTOR))) {
      if (getComputedStyle(el).position !== 'fixed') continue;
      const r = el.getBoundingClientRect();
      if (r.right > w - 8) el.style.left = `${Math.max(8, w - 8 - r.width)}px`;
      if (r.bottom > h - 8) el.style.top = `${Math.max(8, h - 8 - r.height)}px`;
    }
  };
  // Only changes in or around a pop-up matter; a scrolling list changes the page every frame,
  // and a document-wide look-up per frame is time the list does not have.
  const inPopup = (n: Node) => n instanceof Element && n.closest(POPUP_SELECTOR) !== null;
  const wake = () => {
    if (!frame) frame = requestAnimationFrame(fit);
  };
  // Any attribute may move or size a pop-up, but elsewhere only the ones that make an element
  // a pop-up matter: the page at large is watched for those, each pop-up for all of its own.
  // A page redrawing hundreds of avatars then hands the keeper nothing to walk.
  const inside = new MutationObserver((records) => {
    if (records.some((r) => inPopup(r.target))) wake();
  });
  const watch = (el: Element) => inside.observe(el, { attributes: true, subtree: true });
  // Watches the pop-ups in and at `root`; answers whether there were any.
  const watchPopups = (root: Element) => {
    let found = root.matches(POPUP_SELECTOR);
    if (found) watch(root);
    for (const el of Array.from(root.querySelectorAll(POPUP_SELECTOR))) {
      watch(el);
      found = true;
    }
    return found;
  };
  const page = new MutationObserver((records) => {
    let touched = false;
    for (const r of records) {
      if (
        r.type === 'attributes' &&
        r.target instanceof Element &&
        r.target.matches(POPUP_SELECTOR)
      )
        watch(r.target);
      if (!touched && inPopup(r.target)) touched = true;
      for (const n of Array.from(r.addedNodes))
        if (n instanceof Element && watchPopups(n)) touched = true;
    }
    if (touched) wake();
  });
  watchPopups(document.body);
  page.observe(document.body, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ['role', 'data-popup', 'class'],
  });
  return () => {
    page.disconnect();
    inside.disconnect();
    if (frame) cancelAnimationFrame(frame);
  };
}
