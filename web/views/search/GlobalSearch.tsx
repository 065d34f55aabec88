// The header's search box: one field for projects, items, notes, forum, announcements, tasks
// and people, with a keyboard-driven list of results that jumps to the chosen one.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import { snippetParts } from '../../board/richText';
import { api } from '../../ipc/ipc';
import { Icon, type IconName } from '../../ui/Icon';
import { goToResult } from './go';
import {
  KEEP_RESULTS,
  SEARCH_DELAY_MS,
  isHeading,
  localItemResults,
  readQueries,
  readRecent,
  rememberQuery,
  rememberResult,
  searchRows,
  stepHighlight,
  type NoteLike,
  type ResultRow,
  type RowKind,
  type SearchResult,
} from './logic';
import './search.css';

export const SEARCH_PLACEHOLDER = 'Search projects, items, notes, forum, people…';

const KIND_ICON: Record<RowKind, IconName> = {
  p: 'folder',
  i: 'square',
  n: 'note',
  c: 'user',
  f: 'comment',
  a: 'megaphone',
  t: 'check',
  q: 'clock',
  v: 'arrowRight',
};

/** A server snippet as text, its [[mark]] parts highlighted; no markup of its own survives. */
export function Snippet({ text }: { text: string }) {
  return (
    <span className="gs-snippet">
      {snippetParts(text).map((p, i) => (p.mark ? <mark key={i}>{p.text}</mark> : p.text))}
    </span>
  );
}

const EMPTY_NOTES: NoteLike[] = [];

export function GlobalSearch() {
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const [results, setResults] = useState<SearchResult[] | null>(null);
  const [notes, setNotes] = useState<NoteLike[]>(EMPTY_NOTES);
  const [highlight, setHighlight] = useState(-1);
  const [recent, setRecent] = useState(readRecent);
  const [queries, setQueries] = useState(readQueries);
  const boxRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const boards = useBoard((s) => s.boards);
  const people = useBoard((s) => s.bundle?.people ?? null);

  // Ctrl+K or Cmd+K, before anything else sees it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        e.stopPropagation();
        inputRef.current?.focus();
        inputRef.current?.select();
        setOpen(true);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  useEffect(() => {
    if (!open) return;
    let live = true;
    (api.notesList() as Promise<unknown>).then(
      (list) => live && setNotes(Array.isArray(list) ? (list as NoteLike[]) : EMPTY_NOTES),
      () => live && setNotes(EMPTY_NOTES),
    );
    const onDown = (e: MouseEvent) => {
      if (boxRef.current && !boxRef.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => {
      live = false;
      document.removeEventListener('mousedown', onDown);
    };
  }, [open]);

  // One search, 140 ms after the last key; an answer to an older text is dropped.
  useEffect(() => {
    const q = text.trim();
    if (q === '') return;
    let live = true;
    const timer = setTimeout(() => {
      (api.search(q) as Promise<unknown>).then(
        (list) => {
          if (live) setResults(Array.isArray(list) ? list.slice(0, KEEP_RESULTS) : []);
        },
        () => {
          if (!live) return;
          const s = useBoard.getState();
          setResults(localItemResults(q, s.bundle?.board ?? null, s.bundle?.items ?? []));
        },
      );
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text]);

  const rows = useMemo(
    () =>
      searchRows({
        text,
        boards,
        results: text.trim() === '' ? null : results,
        notes,
        people: people ?? [],
        recent,
        queries,
      }),
    [text, boards, results, notes, people, recent, queries],
  );
  const shown = highlight >= 0 && highlight < rows.length && !isHeading(rows[highlight]);

  const choose = (row: ResultRow) => {
    if (row.kind === 'q') {
      setText(row.title);
      setHighlight(-1);
      inputRef.current?.focus();
      return;
    }
    setQueries(rememberQuery(text));
    if (row.kind === 'p' || row.kind === 'i') setRecent(rememberResult(row));
    setOpen(false);
    setHighlight(-1);
    inputRef.current?.blur();
    void goToResult(row);
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setOpen(true);
      setHighlight((h) => stepHighlight(rows, h, e.key === 'ArrowDown' ? 1 : -1));
    } else if (e.key === 'Enter') {
      const row = shown ? rows[highlight] : rows.find((r) => !isHeading(r));
      if (row && !isHeading(row)) {
        e.preventDefault();
        choose(row);
      }
    } else if (e.key === 'Escape') {
      setOpen(false);
      setHighlight(-1);
    }
  };

  return (
    <div className="gs" ref={boxRef}>
      <input
        ref={inputRef}
        className="gs-input"
        type="search"
        data-global-search
        placeholder={SEARCH_PLACEHOLDER}
        aria-label={SEARCH_PLACEHOLDER}
        aria-expanded={open}
        aria-controls="gs-list"
        role="combobox"
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          setHighlight(-1);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
        onKeyDown={onKeyDown}
      />
      {open ? (
        <div className="gs-list" id="gs-list" role="listbox" aria-label="Search results">
          {rows.length === 0 ? <div className="gs-none">No results</div> : null}
          {rows.map((row, i) =>
            isHeading(row) ? (
              <div key={'h' + row.heading} className="gs-head" role="presentation">
                {row.heading}
              </div>
            ) : (
              <div
                key={row.kind + ':' + row.id + ':' + i}
                className={i === highlight ? 'gs-row active' : 'gs-row'}
                role="option"
                aria-selected={i === highlight}
                onMouseEnter={() => setHighlight(i)}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => choose(row)}
              >
                <span className="gs-icon" aria-hidden>
                  <Icon name={KIND_ICON[row.kind]} />
                </span>
                <span className="gs-main">
                  <span className="gs-title">{row.title}</span>
                  {row.snippet ? <Snippet text={row.snippet} /> : null}
                </span>
                {row.sub ? <span className="gs-sub">{row.sub}</span> : null}
              </div>
            ),
          )}
        </div>
      ) : null}
    </div>
  );
}
