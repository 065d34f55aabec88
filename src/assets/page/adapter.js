// The host adapter and the page scripts both hosts install before the page's own scripts.
// The host's transport part, placed before this text, defines `transport`:
//   kind, invoke(cmd, args), native(op, args), subscribe(name, deliver) -> Promise<void>,
//   and optionally saved(path), which hands a finished save on and names where it went;
// the wrapper defines `hostFields`, plain values the host hands the page (velora-serve's test
// switches: `teamServer`, `startLocal`).

const listeners = new Map();

function deliver(name, payload) {
  for (const cb of [...(listeners.get(name) ?? [])]) {
    try {
      cb(payload);
    } catch (e) {
      console.error(e);
    }
  }
}

function filtersOf(opts) {
  return Array.isArray(opts?.filters)
    ? opts.filters.map((f) => ({ name: String(f.name), extensions: f.extensions.map(String) }))
    : [];
}

const done = () => undefined;

const host = Object.freeze({
  ...hostFields,
  kind: transport.kind,
  invoke: (cmd, args) => transport.invoke(String(cmd), args ?? {}),
  async listen(event, cb) {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
      await transport.subscribe(name, (payload) => deliver(name, payload));
    }
    set.add(cb);
    return () => {
      set.delete(cb);
    };
  },
  dialog: Object.freeze({
    message: (text, opts) =>
      transport
        .native('message', {
          text: String(text),
          title: opts?.title == null ? null : String(opts.title),
          kind: opts?.kind ?? 'info',
        })
        .then(done),
    open: (opts) =>
      transport.native('open', {
        multiple: !!opts?.multiple,
        directory: !!opts?.directory,
        title: opts?.title == null ? null : String(opts.title),
        defaultPath: opts?.defaultPath == null ? null : String(opts.defaultPath),
        filters: filtersOf(opts),
      }),
    save: (opts) =>
      transport.native('save', {
        title: opts?.title == null ? null : String(opts.title),
        defaultPath: opts?.defaultPath == null ? null : String(opts.defaultPath),
        filters: filtersOf(opts),
      }),
    // After a save dialog's file is written: the text naming where it went.
    saved: async (path) => (transport.saved ? transport.saved(String(path)) : String(path)),
  }),
  opener: Object.freeze({
    openUrl: (url) => transport.native('open_url', { url: String(url) }).then(done),
    revealItemInDir: (path) => transport.native('reveal', { path: String(path) }).then(done),
  }),
});

Object.defineProperty(window, '__VELORA_HOST__', { value: host });

// Dialog page script: alert shows a native message box and does not wait for it.
window.alert = function alert(message) {
  host.dialog.message(arguments.length ? String(message) : '').catch(done);
};

// Opener page script: links meant for a new window open with the system's default handler.
const OPENABLE = ['http:', 'https:', 'mailto:', 'tel:'];
window.addEventListener('click', (e) => {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
  const a = e.composedPath().find((el) => el instanceof Element && el.tagName === 'A');
  if (!a || !a.hasAttribute('href')) return;
  if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
  let url;
  try {
    url = new URL(a.href);
  } catch {
    return;
  }
  if (!OPENABLE.includes(url.protocol)) return;
  e.preventDefault();
  host.opener.openUrl(url.href).catch(done);
});
