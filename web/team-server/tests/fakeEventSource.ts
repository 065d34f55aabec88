// A stand-in for the browser's EventSource: tests open, fail and feed each stream by hand.
import { vi } from 'vitest';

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

export function install_fake_event_source(): typeof FakeEventSource {
  FakeEventSource.all = [];
  vi.stubGlobal('EventSource', FakeEventSource);
  return FakeEventSource;
}
