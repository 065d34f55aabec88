// The editor of an older rich-text document. The body is cleaned by the allow-list when it is
// loaded and again before every save, so only allowed markup is ever stored or shown.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { richTextToPlain } from '../../board/richText';
import type { Item } from '../../board/types';
import { esc } from '../../documents/render';
import {
  cleanRichHtml,
  exportFileName,
  isSafeLink,
  TAG_CLASS,
  wordCount,
} from '../../documents/richAllowList';
import { prompt } from '../../ui/Dialog';
import type { RichTextDocument } from './docList';
import { printPage } from '../report/print';

const SAVE_DELAY_MS = 600;
const PICKER_LIMIT = 8;

// The editable area's own formatting commands; the result is cleaned before it is kept.
const exec = (cmd: string, value?: string) => document.execCommand(cmd, false, value);

const EXPORTS = ['PDF', 'Word', 'HTML', 'Text'];

const TABLE =
  '<table><thead><tr><th>Heading</th><th>Heading</th><th>Heading</th></tr></thead>' +
  '<tbody><tr><td></td><td></td><td></td></tr><tr><td></td><td></td><td></td></tr></tbody></table>';

const SIMPLE_TOOLS: Record<string, [string, string?]> = {
  Undo: ['undo'],
  Redo: ['redo'],
  Bold: ['bold'],
  Italic: ['italic'],
  Underline: ['underline'],
  Strikethrough: ['strikeThrough'],
  '• List': ['insertUnorderedList'],
  '1. List': ['insertOrderedList'],
  Checklist: ['insertHTML', '<p>☐ </p>'],
  Left: ['justifyLeft'],
  Centre: ['justifyCenter'],
  Right: ['justifyRight'],
  Table: ['insertHTML', TABLE],
  Divider: ['insertHorizontalRule'],
  'Clear formatting': ['removeFormat'],
};

const TOOLS = [
  'Undo',
  'Redo',
  'Bold',
  'Italic',
  'Underline',
  'Strikethrough',
  '• List',
  '1. List',
  'Checklist',
  'Left',
  'Centre',
  'Right',
  'Link',
  'Table',
  'Divider',
  '@ Item',
  'Clear formatting',
];

function download(name: string, type: string, text: string) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function exportPage(title: string, project: string, body: string): string {
  return (
    `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${esc(title)}</title></head>` +
    `<body style="font-family:system-ui,sans-serif;max-width:800px;margin:24px auto">` +
    `<div style="color:#888;font-size:12px">${esc(project)}</div><h1>${esc(title)}</h1>` +
    `${cleanRichHtml(body)}</body></html>`
  );
}

export function RichDocEditor({
  doc,
  projectName,
  items,
  onSave,
  onBack,
}: {
  doc: RichTextDocument;
  projectName: string;
  items: readonly Item[];
  onSave: (title: string, body: string) => Promise<void>;
  onBack: () => void;
}) {
  const area = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [title, setTitle] = useState(doc.title);
  const [state, setState] = useState<'' | 'Saving…' | 'Saved'>('');
  const [words, setWords] = useState(() => wordCount(richTextToPlain(cleanRichHtml(doc.body))));
  const [picker, setPicker] = useState<string | null>(null);

  useEffect(() => {
    if (area.current) area.current.innerHTML = cleanRichHtml(doc.body);
    // Loaded once: later saves must not move the caret.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc.id]);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const saveNow = async (t = title) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    await onSave(t, cleanRichHtml(area.current?.innerHTML ?? ''));
    setState('Saved');
  };

  const edited = (t = title) => {
    setState('Saving…');
    setWords(wordCount(area.current?.innerText ?? area.current?.textContent ?? ''));
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => void saveNow(t), SAVE_DELAY_MS);
  };

  const run = (cmd: string, value?: string) => {
    area.current?.focus();
    exec(cmd, value);
    edited();
  };

  const link = async () => {
    const href = await prompt('Insert link', 'https://', { label: 'Address' });
    if (href && isSafeLink(href)) run('createLink', href);
  };

  const insertItem = (item: Item) => {
    area.current?.focus();
    // The typed "@" and its filter text are replaced by the tag.
    if (picker !== null) for (let i = 0; i <= picker.length; i++) exec('delete');
    const span = `<span class="${TAG_CLASS}" data-item="${esc(item.id)}">@${esc(item.name)}</span>&nbsp;`;
    exec('insertHTML', span);
    setPicker(null);
    edited();
  };

  const matches =
    picker === null
      ? []
      : items
          .filter(
            (i) => i.deleted_at === null && i.name.toLowerCase().includes(picker.toLowerCase()),
          )
          .slice(0, PICKER_LIMIT);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (picker === null) {
      if (e.key === '@') setPicker('');
      return;
    }
    if (e.key === 'Escape') {
      e.preventDefault();
      setPicker(null);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (matches[0]) insertItem(matches[0]);
      else setPicker(null);
    } else if (e.key === 'Backspace') {
      setPicker(picker === '' ? null : picker.slice(0, -1));
    } else if (e.key.length === 1) {
      setPicker(picker + e.key);
    }
  };

  const body = () => cleanRichHtml(area.current?.innerHTML ?? '');
  const page = () => exportPage(title, projectName, body());
  const exportAs = (kind: string) => {
    if (kind === 'PDF') setTimeout(() => printPage(page()), 300);
    else if (kind === 'Word') download(exportFileName(title, 'doc'), 'application/msword', page());
    else if (kind === 'HTML') download(exportFileName(title, 'html'), 'text/html', page());
    else
      download(
        exportFileName(title, 'txt'),
        'text/plain',
        `${title}\n\n${area.current?.innerText ?? ''}`,
      );
  };

  const tool = (label: string) => {
    const simple = SIMPLE_TOOLS[label];
    if (simple) run(...simple);
    else if (label === 'Link') void link();
    else if (label === '@ Item') {
      area.current?.focus();
      exec('insertText', '@');
      setPicker('');
    }
  };

  return (
    <div className="rt-editor">
      <header className="rt-head">
        <button type="button" className="btn btn-sm" onClick={() => void saveNow().finally(onBack)}>
          ‹ {projectName} · Docs
        </button>
        <span className="rt-state" role="status">
          {state}
        </span>
        <span className="rt-words">{words} words</span>
        <span className="rt-exports">
          Export:
          {EXPORTS.map((label) => (
            <button
              key={label}
              type="button"
              className="btn btn-sm"
              onClick={() => exportAs(label)}
            >
              {label}
            </button>
          ))}
        </span>
      </header>
      <input
        className="rt-title"
        aria-label="Title"
        value={title}
        onChange={(e) => {
          setTitle(e.target.value);
          edited(e.target.value);
        }}
      />
      <div className="ui-toolbar rt-toolbar" role="toolbar" aria-label="Formatting">
        <select
          aria-label="Style"
          defaultValue=""
          onChange={(e) => {
            run('formatBlock', e.target.value || 'P');
            e.target.value = '';
          }}
        >
          <option value="">Style</option>
          <option value="P">Normal</option>
          <option value="H1">Heading 1</option>
          <option value="H2">Heading 2</option>
          <option value="H3">Heading 3</option>
          <option value="BLOCKQUOTE">Quote</option>
        </select>
        {TOOLS.map((label) => (
          <button key={label} type="button" className="btn btn-sm" onClick={() => tool(label)}>
            {label}
          </button>
        ))}
        <label className="rt-colour">
          Text colour
          <input type="color" onChange={(e) => run('foreColor', e.target.value)} />
        </label>
        <label className="rt-colour">
          Highlight
          <input
            type="color"
            defaultValue="#fde68a"
            onChange={(e) => run('hiliteColor', e.target.value)}
          />
        </label>
      </div>
      <div className="rt-area-wrap">
        <div
          ref={area}
          className="rt-area"
          contentEditable
          suppressContentEditableWarning
          role="textbox"
          aria-multiline="true"
          aria-label="Document body"
          onInput={() => edited()}
          onKeyDown={onKeyDown}
        />
        {picker !== null && (
          <div className="rt-picker" role="listbox" aria-label="Items">
            {matches.length === 0 ? (
              <div className="rt-picker-none">No matching items</div>
            ) : (
              matches.map((i) => (
                <button
                  key={i.id}
                  type="button"
                  role="option"
                  aria-selected={false}
                  onMouseDown={(e) => {
                    e.preventDefault();
                    insertItem(i);
                  }}
                >
                  {i.name}
                </button>
              ))
            )}
          </div>
        )}
      </div>
    </div>
  );
}
