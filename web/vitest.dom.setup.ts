// Files with a document share a worker and its document. Each file starts from an empty page
// as if the document were new: what a file drew, stored, navigated to or listened for on the
// window is gone when it ends.
import { act, cleanup } from '@testing-library/react';
import { createRoot } from 'react-dom/client';
import { afterAll, afterEach, beforeAll } from 'vitest';

type Listener = [EventTarget, string, EventListenerOrEventListenerObject, unknown];
type Page = {
  listeners: Listener[];
  dropFrames: () => void;
  url: string;
  size: [number, number];
};
const KEY = Symbol.for('velora.test.page');
const holder = globalThis as typeof globalThis & {
  [KEY]?: Page;
  IS_REACT_ACT_ENVIRONMENT?: boolean;
};

/** Counts the listeners put on the window and the document, which outlive the file's modules. */
function keepListeners(target: EventTarget, listeners: Listener[]) {
  const add = target.addEventListener;
  const remove = target.removeEventListener;
  target.addEventListener = function (type, listener, options) {
    if (listener) listeners.push([target, type, listener, options]);
    return add.call(this, type, listener, options);
  };
  target.removeEventListener = function (type, listener, options) {
    const at = listeners.findIndex(
      ([t, ty, l, o]) =>
        t === target && ty === type && l === listener && capture(o) === capture(options),
    );
    if (at !== -1) listeners.splice(at, 1);
    return remove.call(this, type, listener, options);
  };
}
const capture = (o: unknown) =>
  typeof o === 'boolean' ? o : Boolean((o as { capture?: boolean } | undefined)?.capture);

/**
 * Counts the animation frames asked for and not yet drawn. The document draws them on an
 * interval that runs while any is waiting; one the file's end stopped (or a fake clock held)
 * would leave every later frame of the worker waiting for ever.
 */
function keepFrames(): () => void {
  const frames = new Set<number>();
  const request = window.requestAnimationFrame;
  const cancel = window.cancelAnimationFrame;
  window.requestAnimationFrame = (callback) => {
    const id = request((time) => {
      frames.delete(id);
      callback(time);
    });
    frames.add(id);
    return id;
  };
  window.cancelAnimationFrame = (id) => {
    frames.delete(id);
    cancel(id);
  };
  return () => {
    for (const id of frames) cancel(id);
    frames.clear();
  };
}

const page = (holder[KEY] ??= (() => {
  const listeners: Listener[] = [];
  keepListeners(window, listeners);
  keepListeners(document, listeners);
  return {
    listeners,
    dropFrames: keepFrames(),
    url: location.href,
    size: [window.innerWidth, window.innerHeight],
  };
})());

// Frames the last file left waiting (asked for even as it ended, after its timers were
// stopped) are dropped, so that the next frame asked for starts the document's interval anew.
page.dropFrames();

function blank(element: Element) {
  for (const name of element.getAttributeNames()) element.removeAttribute(name);
}

/**
 * React, loaded once per worker, remembers a mouse button pressed in any of its roots and sends
 * no select events until it is released: a test that pressed and never let go would silence
 * the select events of every later test of the worker. The root it pressed in may be gone, so
 * the button is let go in a root of our own, which React listens on from its making.
 */
function releaseMouse() {
  const box = document.createElement('div');
  document.body.append(box);
  const root = createRoot(box);
  box.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
  act(() => root.unmount());
  box.remove();
}

// The testing library unmounts what a test rendered after it; with the library loaded once per
// worker, its own hook would only be set for the first file.
beforeAll(() => {
  holder.IS_REACT_ACT_ENVIRONMENT = true;
});
afterEach(() => {
  releaseMouse();
  cleanup();
});

afterAll(() => {
  cleanup();
  page.dropFrames();
  for (const [target, type, listener, options] of page.listeners.splice(0)) {
    target.removeEventListener(type, listener, options as EventListenerOptions);
  }
  document.head.replaceChildren();
  document.body.replaceChildren();
  blank(document.documentElement);
  blank(document.body);
  document.title = '';
  localStorage.clear();
  sessionStorage.clear();
  history.replaceState(null, '', page.url);
  [window.innerWidth, window.innerHeight] = page.size;
  // The program's own globals (the host adapter a test put on the window, and the like).
  for (const key of Object.keys(globalThis)) {
    if (key.startsWith('__VELORA')) delete (globalThis as Record<string, unknown>)[key];
  }
  delete holder.IS_REACT_ACT_ENVIRONMENT;
});
