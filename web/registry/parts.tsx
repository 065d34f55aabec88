// Parts the cells share: the inline editor, the date field, the pop-up panel and the one ticker.

import {
  type CSSProperties,
  type ReactNode,
  type RefObject,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
} from 'react';
import { createPortal } from 'react-dom';
import { readDateFrom, readNumber, type Read } from './inputParse';
import { formatDate, getDateFormat, isoDay, parseIsoDay } from './prefs';

export const FAINT: CSSProperties = { color: 'var(--text-faint, #8A94A6)' };
export const DONE_COLOUR = 'var(--done, #368151)';
export const STUCK_COLOUR = 'var(--stuck, #B23A48)';

// ---- inline editor

export function InlineEditor(props: {
  text: string;
  shown?: ReactNode;
  numeric?: boolean;
  /** Reads the typed text; a text it cannot read keeps the old value and shows why. */
  read?: (text: string) => Read<string | number | null>;
  editing?: boolean;
  onEditingChange?: (editing: boolean) => void;
  onCommit: (value: string | number | null) => void;
}) {
  const [ownEditing, setOwnEditing] = useState(false);
  const editing = props.editing ?? ownEditing;
  const setEditing = (on: boolean) => {
    setOwnEditing(on);
    props.onEditingChange?.(on);
  };
  const [draft, setDraft] = useState(props.text);
  const [error, setError] = useState<string | null>(null);
  const done = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  const read = props.read ?? (props.numeric ? readNumber : null);

  const begin = () => {
    done.current = false;
    setDraft(props.text);
    setError(null);
    setEditing(true);
  };
  const finish = (commit: boolean) => {
    if (done.current) return;
    let value: string | number | null = draft === '' ? null : draft;
    if (commit && read) {
      const r = read(draft);
      if ('error' in r) {
        // The editor stays open with the reason; the cell keeps its value.
        setError(r.error);
        return;
      }
      value = r.value;
    }
    done.current = true;
    setError(null);
    setEditing(false);
    if (commit) props.onCommit(value);
  };

  if (!editing) {
    const empty = props.text === '';
    return (
      <div className="vx-inline" onClick={begin}>
        {empty ? <span className="vx-faint">—</span> : (props.shown ?? props.text)}
      </div>
    );
  }
  return (
    <span className="vx-inline-edit">
      <input
        ref={field}
        className="vx-inline-input"
        autoFocus
        autoComplete="off"
        value={draft}
        aria-invalid={error !== null}
        inputMode={props.numeric ? 'decimal' : undefined}
        onChange={(e) => {
          setDraft(e.target.value);
          setError(null);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') finish(true);
          else if (e.key === 'Escape') finish(false);
        }}
        onBlur={() => finish(true)}
        style={{ width: '100%' }}
      />
      {error !== null && <EditError anchor={field} text={error} />}
    </span>
  );
}

/** Why an editor's text cannot be read, just under the field and above everything else (a
 *  row clips what overflows it). */
function EditError({ anchor, text }: { anchor: RefObject<HTMLElement | null>; text: string }) {
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const place = () => {
      const r = anchor.current?.getBoundingClientRect();
      if (!r) return;
      const next = {
        left: Math.max(8, Math.min(r.left, window.innerWidth - 336)),
        top: r.bottom + 4,
      };
      setAt((old) => (old && old.left === next.left && old.top === next.top ? old : next));
    };
    place();
    window.addEventListener('scroll', place, true);
    window.addEventListener('resize', place);
    return () => {
      window.removeEventListener('scroll', place, true);
      window.removeEventListener('resize', place);
    };
  }, [anchor]);
  return createPortal(
    <span
      className="vx-edit-error popup-surface"
      role="alert"
      style={{ left: at?.left ?? 0, top: at?.top ?? 0, visibility: at ? 'visible' : 'hidden' }}
    >
      {text}
    </span>,
    document.body,
  );
}

// ---- date field

export function DatePicker({
  ms,
  onPick,
  className,
  title,
  min,
  input,
  lazy,
  required,
}: {
  ms: number | null | undefined;
  /** `typed` tells a day typed on the keyboard from one chosen in the picker. */
  onPick: (ms: number | null, typed: boolean) => void;
  className?: string;
  title?: string;
  min?: number | null;
  input?: RefObject<HTMLInputElement | null>;
  /** Build the native field only once the pointer or the focus reaches it (a table row has
   *  one per date column, and each native date field is a small tree of its own). */
  lazy?: boolean;
  /** A form is not sent while the field is empty. */
  required?: boolean;
}) {
  const [live, setLive] = useState<'no' | 'pointer' | 'focus'>(lazy ? 'no' : 'pointer');
  // Text typed on the keyboard, read in the user's date format (null while not typing).
  const [typing, setTyping] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const typed = useRef<HTMLInputElement>(null);
  const has = typeof ms === 'number' && Number.isFinite(ms);
  const format = getDateFormat();
  const commitTyped = () => {
    if (typing === null) return;
    const r = readDateFrom(typing, format, min ?? null);
    if ('error' in r) {
      setError(r.error);
      return;
    }
    setTyping(null);
    setError(null);
    if (r.value !== (has ? ms : null)) onPick(r.value, true);
  };
  if (typing !== null) {
    return (
      <span className="vx-date-typing vx-inline-edit" title={title}>
        <input
          ref={typed}
          className="vx-inline-input"
          aria-label={title ?? 'Date'}
          aria-invalid={error !== null}
          autoFocus
          autoComplete="off"
          placeholder={format}
          value={typing}
          onChange={(e) => {
            setTyping(e.target.value);
            setError(null);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') commitTyped();
            else if (e.key === 'Escape') {
              setTyping(null);
              setError(null);
            }
          }}
          onBlur={commitTyped}
        />
        {error !== null && <EditError anchor={typed} text={error} />}
      </span>
    );
  }
  const open = (el: HTMLInputElement) => {
    try {
      el.showPicker?.();
    } catch {
      // some platforms only open the picker on their own
    }
  };
  return (
    <span
      className={className ?? 'vx-date'}
      title={title}
      tabIndex={live === 'no' ? 0 : undefined}
      onPointerEnter={live === 'no' ? () => setLive('pointer') : undefined}
      onFocus={live === 'no' ? () => setLive('focus') : undefined}
    >
      {has ? (
        <span>{formatDate(ms)}</span>
      ) : (
        <span className="vx-date-empty">{getDateFormat().toLowerCase()}</span>
      )}
      {live !== 'no' && (
        <input
          ref={input}
          type="date"
          aria-label={title ?? 'Date'}
          autoFocus={live === 'focus'}
          value={has ? isoDay(ms) : ''}
          required={required}
          min={min != null ? isoDay(min) : undefined}
          onClick={(e) => open(e.currentTarget)}
          onKeyDown={(e) => {
            // Typed dates go through a text field read in the user's format: the native
            // field takes a partly typed year as a whole one.
            if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
              e.preventDefault();
              setTyping(e.key);
            } else if (e.key === 'Enter' || e.key === 'F2') {
              e.preventDefault();
              setTyping(has ? formatDate(ms) : '');
            }
          }}
          onChange={(e) => {
            const picked = e.target.value === '' ? null : parseIsoDay(e.target.value);
            if (picked === null || new Date(picked).getFullYear() >= 1000) onPick(picked, false);
          }}
        />
      )}
    </span>
  );
}

// ---- pop-up panel

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

/** Where a pop-up of that size goes under (or, short of room, above) its anchor. */
export function placePopup(
  anchor: Rect,
  size: { width?: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number; width: number; maxHeight: number } {
  const width = Math.max(180, size.width ?? anchor.width);
  const maxHeight = Math.min(view.height * 0.6, 420);
  const height = Math.min(size.height, maxHeight);
  let top = anchor.bottom + 4;
  if (top + height > view.height - 8) top = anchor.top - 4 - height;
  const left = Math.max(8, Math.min(anchor.left, view.width - 8 - width));
  return { left, top, width, maxHeight };
}

export function sameBox<T extends object>(a: T, b: T): boolean {
  return (Object.keys(a) as (keyof T)[]).every((k) => a[k] === b[k]);
}

export function CellPopup(props: {
  anchor: RefObject<HTMLElement | null>;
  width?: number;
  onClose: () => void;
  children: ReactNode;
}) {
  const panel = useRef<HTMLDivElement | null>(null);
  const [place, setPlace] = useState<ReturnType<typeof placePopup> | null>(null);
  const { anchor, width, onClose } = props;

  useLayoutEffect(() => {
    const update = () => {
      const a = anchor.current;
      const p = panel.current;
      if (!a || !p) return;
      const next = placePopup(
        a.getBoundingClientRect(),
        { width, height: p.scrollHeight },
        { width: window.innerWidth, height: window.innerHeight },
      );
      setPlace((old) => (old && sameBox(old, next) ? old : next));
    };
    update();
    const onScroll = (e: Event) => {
      if (panel.current && e.target instanceof Node && panel.current.contains(e.target)) return;
      update();
    };
    // Content that loads later (a board, a search) changes the height, so watch the size too.
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    if (panel.current) sizes?.observe(panel.current);
    window.addEventListener('resize', update);
    window.addEventListener('scroll', onScroll, true);
    return () => {
      sizes?.disconnect();
      window.removeEventListener('resize', update);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [anchor, width]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (panel.current?.contains(t) || anchor.current?.contains(t)) return;
      onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [anchor, onClose]);

  return createPortal(
    <div
      ref={panel}
      className="vx-popup popup-surface"
      role="dialog"
      style={{
        position: 'fixed',
        zIndex: 1000,
        left: place?.left ?? 0,
        top: place?.top ?? 0,
        width: place?.width ?? Math.max(180, width ?? 180),
        maxHeight: place?.maxHeight ?? 420,
        overflowY: 'auto',
        visibility: place ? 'visible' : 'hidden',
      }}
    >
      {props.children}
    </div>,
    document.body,
  );
}

// ---- the one shared second ticker

const tickListeners = new Set<() => void>();
let tickTimer: ReturnType<typeof setInterval> | null = null;
let tickNow = Date.now();

function subscribeTick(listener: () => void): () => void {
  tickListeners.add(listener);
  if (tickTimer === null) {
    tickNow = Date.now();
    tickTimer = setInterval(() => {
      tickNow = Date.now();
      tickListeners.forEach((l) => l());
    }, 1000);
  }
  return () => {
    tickListeners.delete(listener);
    if (tickListeners.size === 0 && tickTimer !== null) {
      clearInterval(tickTimer);
      tickTimer = null;
    }
  };
}

const noSubscription = () => () => {};

/** The current time, refreshed every second while `active`; one interval serves every cell. */
export function useSecondTicker(active = true): number {
  const now = useSyncExternalStore(active ? subscribeTick : noSubscription, () => tickNow);
  return now;
}

/** Whether the shared interval is running (for tests). */
export function tickerRunning(): boolean {
  return tickTimer !== null;
}
