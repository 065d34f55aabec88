// A stand-in for the browser's EventSource: tests open, fail and feed each stream by hand.
import { vi } from 'vitest';
import { install_fake_fetch } from './fakeFetch';

type Listener = (e: MessageEvent) => void;

export class FakeEventSource {
  static all: FakeEventSource[] = [];
  readonly url: string;
  closed = false;
  onmessage: Listener | null = null;
  onopen: (() => void) | null = null;
  onerror: (() => void) | null = null;
  private named = new Map<string, Listener[]>();

  constructor(url: string) {
    this.url = url;
    FakeEventSource.all.push(this);
  }

  addEventListener(name: string, fn: Listener): void {
    this.named.set(name, [...(this.named.get(name) ?? []), fn]);
  }

  close(): void {
    this.closed = true;
  }

  open(): void {
    this.onopen?.();
  }

  fail(): void {
    this.onerror?.();
  }

  /** Delivers one message: unnamed when no name is given, else as that named event. */
  emit(data: unknown, name?: string): void {
    const e = new MessageEvent(name ?? 'message', {
      data: typeof data === 'string' ? data : JSON.stringify(data),
    });
    if (name === undefined) this.onmessage?.(e);
    else for (const fn of this.named.get(name) ?? []) fn(e);
  }

  static latest(): FakeEventSource {
    const last = FakeEventSource.all[FakeEventSource.all.length - 1];
    if (!last) throw new Error('no stream was opened');
    return last;
  }

  static open_count(): number {
    return FakeEventSource.all.filter((s) => !s.closed).length;
  }
}

/** Installs the fake, and a server answering stream tickets unless a test has its own. */
export function install_fake_event_source(): typeof FakeEventSource {
  FakeEventSource.all = [];
  vi.stubGlobal('EventSource', FakeEventSource);
  if (!vi.isMockFunction(globalThis.fetch)) install_fake_fetch(() => ({ status: 404 }));
  return FakeEventSource;
}

/** Lets a stream that is asking for its ticket open: the ticket's request settles first. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 3; i++) {
    if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(0);
    else await new Promise((r) => setTimeout(r, 0));
  }
}
