// The interface's own icons, drawn as inline SVG so they never depend on the fonts of the
// machine: a symbol the system font lacks shows as an empty box. Icon keys and the symbols the
// screens were written with both name them.
import type { ReactNode } from 'react';

// 16 by 16, drawn with a round 1.6 px line in the text colour.
const PATHS = {
  plus: 'M8 3v10M3 8h10',
  close: 'M4 4l8 8M12 4l-8 8',
  check: 'M3.5 8.5 6.5 11.5 12.5 4.5',
  duplicate: 'M5.5 5.5h7v7h-7zM3.5 10.5v-7h7',
  subitem: 'M4 3v5.5a1.5 1.5 0 0 0 1.5 1.5H12M9.5 7.5 12 10l-2.5 2.5',
  comment: 'M3 4h10v6.5H7L4.5 13v-2.5H3z',
  trash: 'M3.5 4.5h9M6.5 4.5V3h3v1.5M4.5 4.5l.7 8.5h5.6l.7-8.5',
  more: 'M3.5 8h.01M8 8h.01M12.5 8h.01',
  grip: 'M6 4h.01M10 4h.01M6 8h.01M10 8h.01M6 12h.01M10 12h.01',
  menu: 'M3 4.5h10M3 8h10M3 11.5h10',
  caretRight: 'M6.5 4.5 10 8l-3.5 3.5',
  caretDown: 'M4.5 6.5 8 10l3.5-3.5',
  caretUp: 'M4.5 9.5 8 6l3.5 3.5',
  caretLeft: 'M9.5 4.5 6 8l3.5 3.5',
  arrowRight: 'M3 8h10M9.5 4.5 13 8l-3.5 3.5',
  arrowLeft: 'M13 8H3M6.5 4.5 3 8l3.5 3.5',
  arrowUp: 'M8 13V3M4.5 6.5 8 3l3.5 3.5',
  arrowDown: 'M8 3v10M4.5 9.5 8 13l3.5-3.5',
  toTop: 'M3.5 3h9M8 13.5V6M5 9l3-3 3 3',
  sort: 'M5 3v10M2.5 10.5 5 13l2.5-2.5M11 13V3M8.5 5.5 11 3l2.5 2.5',
  height: 'M8 2.5v11M5.5 5 8 2.5 10.5 5M5.5 11 8 13.5 10.5 11',
  filter: 'M2.5 3.5h11L9.5 8.5v4l-3 1.5v-5.5z',
  eye: 'M1.5 8S4 3.5 8 3.5 14.5 8 14.5 8 12 12.5 8 12.5 1.5 8 1.5 8zM8 6a2 2 0 1 0 0 4 2 2 0 0 0 0-4z',
  save: 'M3 3h8.5L13 4.5V13H3zM5.5 3v3h5V3M5 13V9h6v4',
  pin: 'M6 2.5h4M7 2.5v4L5 9h6L9 6.5v-4M8 9v4.5',
  lock: 'M4.5 7.5h7v6h-7zM6 7.5V5.5a2 2 0 0 1 4 0v2',
  pencil: 'M3 13l1-3.5 6.5-6.5 2.5 2.5L6.5 12zM9.5 4l2.5 2.5',
  note: 'M4 2.5h5.5L12 5v8.5H4zM9.5 2.5V5H12M6 8h4M6 10.5h4',
  bolt: 'M9 2 4 9h4l-1 5 5-7H8z',
  calendar: 'M3 4.5h10v8.5H3zM3 7.5h10M5.5 3v3M10.5 3v3',
  clock: 'M8 3a5 5 0 1 0 0 10A5 5 0 0 0 8 3zM8 5.5V8l2 1.5',
  user: 'M8 8a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM3.5 13.5c.5-2.5 2.3-3.8 4.5-3.8s4 1.3 4.5 3.8',
  users:
    'M6 7.5a2 2 0 1 0 0-4 2 2 0 0 0 0 4zM2 13c.4-2 1.9-3.2 4-3.2s3.6 1.2 4 3.2M10.5 3.6a2 2 0 0 1 0 3.8M11.5 9.9c1.3.3 2.2 1.4 2.5 3.1',
  link: 'M7 9a2.5 2.5 0 0 0 3.5 0l2-2A2.5 2.5 0 0 0 9 3.5l-1 1M9 7a2.5 2.5 0 0 0-3.5 0l-2 2A2.5 2.5 0 0 0 7 12.5l1-1',
  clip: 'M10.5 5.5 6 10a1.5 1.5 0 0 0 2.1 2.1l5-5a3 3 0 0 0-4.2-4.2l-5 5a4.5 4.5 0 0 0 6.4 6.4L13 11',
  folder: 'M2.5 4.5h4l1.5 1.5h5.5v7h-11z',
  box: 'M2.5 5 8 2.5 13.5 5v6L8 13.5 2.5 11zM2.5 5 8 7.5 13.5 5M8 7.5v6',
  archive: 'M2.5 3.5h11v3h-11zM3.5 6.5v7h9v-7M6.5 9h3',
  puzzle: 'M3 5.5h3a1.5 1.5 0 1 1 3 0h3v3a1.5 1.5 0 1 1 0 3v2H3z',
  home: 'M2.5 7.5 8 3l5.5 4.5M4 6.5V13h8V6.5',
  megaphone: 'M2.5 6.5h2l6-3v9l-6-3h-2zM4.5 9.5l1 3.5',
  briefcase: 'M2.5 5h11v8h-11zM6 5V3.5h4V5M2.5 8.5h11',
  chart: 'M3 13h10M4.5 11V7M8 11V4M11.5 11V8',
  shield: 'M8 2.5 3.5 4v4c0 3 2 4.6 4.5 5.5 2.5-.9 4.5-2.5 4.5-5.5V4z',
  flag: 'M4 14V2.5M4 3h8l-2 3 2 3H4',
  checkbox: 'M3 3h10v10H3zM5.5 8 7.5 10 10.5 6',
  square: 'M3 3h10v10H3z',
  star: 'M8 2.5l1.7 3.5 3.8.5-2.8 2.6.7 3.8L8 11l-3.4 1.9.7-3.8L2.5 6.5l3.8-.5z',
  status: 'M8 3a5 5 0 1 0 0 10A5 5 0 0 0 8 3zM8 6.5a1.5 1.5 0 1 0 0 3 1.5 1.5 0 0 0 0-3z',
  dot: 'M8 5.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5z',
  diamond: 'M8 2.5 13.5 8 8 13.5 2.5 8z',
  timeline: 'M2.5 4.5h7M5 8h8.5M3.5 11.5h6',
  table: 'M2.5 3h11v10h-11zM2.5 6.5h11M6.5 6.5V13',
  kanban: 'M2.5 3h11v10h-11zM6.2 3v10M9.8 3v10',
  progress: 'M2.5 6h11v4h-11zM2.5 8h6',
  tag: 'M2.5 2.5h5l6 6-5 5-6-6zM5.5 5.5h.01',
  place:
    'M8 14s4.5-4.2 4.5-7.5a4.5 4.5 0 0 0-9 0C3.5 9.8 8 14 8 14zM8 5a1.5 1.5 0 1 0 0 3 1.5 1.5 0 0 0 0-3z',
  globe:
    'M8 2.5a5.5 5.5 0 1 0 0 11 5.5 5.5 0 0 0 0-11zM2.5 8h11M8 2.5c-1.8 1.8-1.8 9.2 0 11M8 2.5c1.8 1.8 1.8 9.2 0 11',
  mail: 'M2.5 4h11v8h-11zM2.5 4.5 8 9l5.5-4.5',
  phone:
    'M4 2.5h2l1 3-1.5 1a7 7 0 0 0 4 4l1-1.5 3 1v2a1.5 1.5 0 0 1-1.5 1.5A10 10 0 0 1 2.5 4 1.5 1.5 0 0 1 4 2.5z',
  mirror: 'M4 2.5h8v11H4zM6.5 5.5l3 3M6.5 8.5l1.5 1.5',
  depends: 'M2.5 8h4M9.5 8h4M11 5.5 13.5 8 11 10.5M6.5 5.5h3v5h-3z',
  formula: 'M10.5 3.5c-1.5-.5-2.5 0-2.8 1.5L6.3 12c-.3 1.5-1.3 2-2.8 1.5M5 7h5.5',
  hash: 'M6 2.5 5 13.5M11 2.5l-1 11M3 6h10.5M2.5 10H13',
  text: 'M3.5 4V3h9v1M8 3v10M6 13h4',
  palette:
    'M8 2.5a5.5 5.5 0 0 0 0 11c1 0 1.3-.8.8-1.6-.5-.9 0-1.9 1-1.9h1.7a2 2 0 0 0 2-2A5.5 5.5 0 0 0 8 2.5zM5 7h.01M7 4.8h.01M10 5h.01',
  run: 'M9.5 3.5h.01M6 14l2-4 2.5 2v3M5 8l2.5-2.5 2.5 2 2 .5',
  handshake: 'M2 6l3-2.5 3 2 3-2 3 2.5M4 9l3 3 1.5-1.5M12 9l-3 3',
  bricks: 'M2.5 4h11v8h-11zM2.5 8h11M6 4v4M10 8v4',
  keyboard: 'M1.5 4h13v8h-13zM4 6.5h.01M6.5 6.5h.01M9 6.5h.01M11.5 6.5h.01M5 9.5h6',
  width: 'M2.5 8h11M5 5.5 2.5 8 5 10.5M11 5.5 13.5 8 11 10.5',
  addBelow: 'M8 2.5v7M5 6.5l3 3 3-3M3 13h10',
  swap: 'M3 5.5h10M10.5 3 13 5.5 10.5 8M13 10.5H3M5.5 8 3 10.5 5.5 13',
  play: 'M5 3.5v9l7-4.5z',
  pause: 'M5.5 3.5v9M10.5 3.5v9',
  alarm: 'M8 4a4.5 4.5 0 1 0 0 9 4.5 4.5 0 0 0 0-9zM8 6.5v2.5l1.5 1M3 3.5 4.5 2M13 3.5 11.5 2',
  map: 'M2.5 4 6 2.5l4 1.5 3.5-1.5v9.5L10 13.5 6 12l-3.5 1.5zM6 2.5V12M10 4v9.5',
  sparkle: 'M8 2.5 9.3 6.7 13.5 8l-4.2 1.3L8 13.5 6.7 9.3 2.5 8l4.2-1.3z',
  gear: 'M8 5.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5zM8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4',
  image: 'M2.5 3.5h11v9h-11zM2.5 10.5l3-3 3 3 2-2 3 3M10.5 6h.01',
  undo: 'M5.5 3.5 2.5 6.5l3 3M2.5 6.5h7a3.5 3.5 0 0 1 0 7h-2',
  refresh: 'M13 8a5 5 0 1 1-1.5-3.5M13 2.5v3h-3',
  restore: 'M3 8a5 5 0 0 1 8.5-3.5M13 8a5 5 0 0 1-8.5 3.5M11.5 2v2.5H9M4.5 14v-2.5H7',
  search: 'M7 2.5a4.5 4.5 0 1 0 0 9 4.5 4.5 0 0 0 0-9zM10.5 10.5l3 3',
  target:
    'M8 2.5a5.5 5.5 0 1 0 0 11 5.5 5.5 0 0 0 0-11zM8 5.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5zM8 8h.01',
  warning: 'M8 2.5 14 13H2zM8 6.5v3M8 11.3h.01',
} as const;

export type IconName = keyof typeof PATHS;

// The symbols the screens were first written with, each drawn by its icon.
const SYMBOLS: Record<string, IconName> = {
  '＋': 'plus',
  '+': 'plus',
  '✕': 'close',
  '×': 'close',
  '✓': 'check',
  '✅': 'check',
  '⧉': 'duplicate',
  '↳': 'subitem',
  '💬': 'comment',
  '🗨': 'comment',
  '🗑': 'trash',
  '⋯': 'more',
  '⠿': 'grip',
  '☰': 'menu',
  '▸': 'caretRight',
  '▾': 'caretDown',
  '⌄': 'caretDown',
  '▼': 'arrowDown',
  '▲': 'arrowUp',
  '→': 'arrowRight',
  '➡': 'arrowRight',
  '⇢': 'depends',
  '⬅': 'arrowLeft',
  '↑': 'arrowUp',
  '⬆': 'arrowUp',
  '↓': 'arrowDown',
  '↥': 'toTop',
  '⇅': 'sort',
  '↕': 'height',
  '⛃': 'filter',
  '👁': 'eye',
  '💾': 'save',
  '📌': 'pin',
  '🔒': 'lock',
  '✎': 'pencil',
  '📝': 'note',
  '📄': 'note',
  '⚡': 'bolt',
  '📅': 'calendar',
  '🗓': 'calendar',
  '🕒': 'clock',
  '⏱': 'clock',
  '⏳': 'clock',
  '👤': 'user',
  '👥': 'users',
  '🔗': 'link',
  '📎': 'clip',
  '📁': 'folder',
  '🗂': 'folder',
  '📋': 'table',
  '📦': 'box',
  '🗄': 'archive',
  '🧩': 'puzzle',
  '🧱': 'bricks',
  '🏠': 'home',
  '📣': 'megaphone',
  '💼': 'briefcase',
  '📊': 'chart',
  '🛡': 'shield',
  '⚑': 'flag',
  '☑': 'checkbox',
  '☐': 'square',
  '□': 'square',
  '■': 'square',
  '★': 'star',
  '☆': 'star',
  '◉': 'status',
  '●': 'dot',
  '◆': 'diamond',
  '▭': 'timeline',
  '▦': 'table',
  '▣': 'table',
  '▥': 'kanban',
  '▰': 'progress',
  '🏷': 'tag',
  '📍': 'place',
  '🌍': 'globe',
  '✉': 'mail',
  '☎': 'phone',
  '🪞': 'mirror',
  '🎨': 'palette',
  '🏃': 'run',
  '🤝': 'handshake',
  '⚙': 'gear',
  '🖼': 'image',
  '↩': 'undo',
  '⟳': 'refresh',
  '♻': 'restore',
  '🔍': 'search',
  '🕐': 'clock',
  '↔': 'width',
  '⤓': 'addBelow',
  '⇄': 'swap',
  '▶': 'play',
  '⏸': 'pause',
  '⏰': 'alarm',
  '🗺': 'map',
  '✨': 'sparkle',
  '🎯': 'target',
  '⚠': 'warning',
  '🧮': 'formula',
  '🔢': 'hash',
  '🚦': 'flag',
  '#': 'hash',
  T: 'text',
  ƒ: 'formula',
};

export function Icon({
  name,
  size = 14,
  filled = false,
}: {
  name: IconName;
  size?: number;
  /** Filled with the text colour as well as outlined (stars, dots). */
  filled?: boolean;
}) {
  const dots = name === 'more' || name === 'grip';
  return (
    <svg
      className="icon"
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill={filled ? 'currentColor' : 'none'}
      stroke="currentColor"
      strokeWidth={dots ? 2.4 : 1.6}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={PATHS[name]} />
    </svg>
  );
}

/** The icon drawn for a symbol, or for an icon key; anything else as its text. */
export function Glyph({ of, size }: { of: string | null | undefined; size?: number }): ReactNode {
  if (!of) return null;
  const key = of.replace(/\uFE0F/g, '').trim();
  const name = (key in PATHS ? key : SYMBOLS[key]) as IconName | undefined;
  return name ? <Icon name={name} size={size} /> : of;
}

/** A label that begins with a symbol ("📝 Create a document"), drawn as icon and text. */
export function IconLabel({ text }: { text: string }): ReactNode {
  const m = /^(\S+)\s+(.*)$/u.exec(text);
  if (!m || !(m[1].replace(/\uFE0F/g, '') in SYMBOLS)) return text;
  return (
    <>
      <Glyph of={m[1]} /> {m[2]}
    </>
  );
}
