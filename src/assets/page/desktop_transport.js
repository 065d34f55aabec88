// Desktop transport: the web view's script-message handler answers every call with
// {ok, value} or {ok: false, error}; backend events arrive through __VELORA_HOST_EMIT__.
const bridge = window.webkit.messageHandlers.velora;
const subscribers = new Map();

async function call(message) {
  const r = await bridge.postMessage(JSON.stringify(message));
  if (r && r.ok === true) return r.value ?? null;
  throw r && typeof r.error === 'string' ? r.error : 'The desktop host did not answer.';
}

Object.defineProperty(window, '__VELORA_HOST_EMIT__', {
  value: (name, payload) => subscribers.get(name)?.(payload),
});

const transport = {
  kind: 'desktop',
  invoke: (cmd, args) => call({ type: 'invoke', cmd, args }),
  native: (op, args) => call({ type: 'native', op, args }),
  subscribe: async (name, deliverEvent) => {
    subscribers.set(name, deliverEvent);
  },
};
