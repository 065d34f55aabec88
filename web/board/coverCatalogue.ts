// The built-in cover pictures: 12 fixed ones and 30 drawn at load from one seeded sequence, so
// every start gives the same pictures. Each is a 1200 × 300 SVG as a data address.

export interface CoverEntry {
  name: string;
  category: string;
  url: string;
}

export const COVER_CATEGORIES = [
  'All',
  'Classic',
  'Nature',
  'Construction',
  'Patterns',
  'Gradients',
  'Abstract',
] as const;

export function seededRandom(seed = 7): () => number {
  let state = seed;
  return () => {
    state = (state * 9301 + 49297) % 233280;
    return state / 233280;
  };
}

let uid = 0;
const nextId = () => `g${uid++}`;

const svg = (body: string) =>
  'data:image/svg+xml,' +
  encodeURIComponent(
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1200 300" preserveAspectRatio="xMidYMid slice">${body}</svg>`,
  );

function linear(from: string, to: string, diagonal: boolean, mid?: string): [string, string] {
  const id = nextId();
  const end = diagonal ? 'x2="1" y2="1"' : 'x2="0" y2="1"';
  const stops =
    `<stop offset="0" stop-color="${from}"/>` +
    (mid ? `<stop offset="0.5" stop-color="${mid}"/>` : '') +
    `<stop offset="1" stop-color="${to}"/>`;
  return [
    `<defs><linearGradient id="${id}" x1="0" y1="0" ${end}>${stops}</linearGradient></defs>`,
    `url(#${id})`,
  ];
}

const fill = (paint: string) => `<rect width="1200" height="300" fill="${paint}"/>`;

function vertical(from: string, to: string): string {
  const [defs, paint] = linear(from, to, false);
  return defs + fill(paint);
}

function gradientCover(from: string, to: string, mid?: string): string {
  const [defs, paint] = linear(from, to, true, mid);
  return defs + fill(paint);
}

function blur(): [string, string] {
  const id = nextId();
  return [
    `<defs><filter id="${id}"><feGaussianBlur stdDeviation="40"/></filter></defs>`,
    `url(#${id})`,
  ];
}

type Draw = () => number;

function ridge(r: Draw, y: number, h: number, colour: string, opacity: number): string {
  let d = `M0 ${y}`;
  for (let x = 0; x <= 1200; x += 60) d += ` L${x} ${Math.trunc(y - r() * h)}`;
  return `<path d="${d} L1200 300 L0 300 Z" fill="${colour}" opacity="${opacity}"/>`;
}

function waves(y: number, amp: number, len: number, colour: string, opacity: number): string {
  let d = `M0 ${y} Q${len / 4} ${y - amp} ${len / 2} ${y}`;
  for (let x = len; x <= 1200 + len; x += len / 2) d += ` T${x} ${y}`;
  return `<path d="${d} L${1200 + len} 300 L0 300 Z" fill="${colour}" opacity="${opacity}"/>`;
}

function stars(r: Draw, n: number): string {
  let out = '';
  for (let i = 0; i < n; i++) {
    const x = Math.trunc(r() * 1200);
    const y = Math.trunc(r() * 300);
    const rad = (r() * 1.6 + 0.4).toFixed(1);
    const op = (r() * 0.6 + 0.2).toFixed(2);
    out += `<circle cx="${x}" cy="${y}" r="${rad}" fill="#fff" opacity="${op}"/>`;
  }
  return out;
}

function bokeh(background: string, colours: string[]): string {
  const [defs, filter] = blur();
  const n = colours.length;
  const circles = colours
    .map((c, i) => {
      const x = 120 + (i * 960) / Math.max(1, n - 1);
      const y = i % 2 === 1 ? 230 : 70;
      return `<circle cx="${x}" cy="${y}" r="${130 + (i % 3) * 20}" fill="${c}" opacity="0.85"/>`;
    })
    .join('');
  return defs + fill(background) + `<g filter="${filter}">${circles}</g>`;
}

const pick = <T>(r: Draw, list: readonly T[]): T =>
  list[Math.floor(r() * list.length) % list.length];

function chips(r: Draw, n: number, bg: string, colours: string[]): string {
  let out = fill(bg);
  for (let i = 0; i < n; i++) {
    const c = pick(r, colours);
    const x = Math.trunc(r() * 1200);
    const y = Math.trunc(r() * 300);
    const s = (3 + r() * 9).toFixed(1);
    out += `<rect x="${x}" y="${y}" width="${s}" height="${s}" rx="2" fill="${c}" opacity="0.75"/>`;
  }
  return out;
}

function grid(step: number, bg: string, line: string, opacity = 0.35): string {
  let out = fill(bg);
  for (let x = 0; x <= 1200; x += step)
    out += `<line x1="${x}" y1="0" x2="${x}" y2="300" stroke="${line}" opacity="${opacity}"/>`;
  for (let y = 0; y <= 300; y += step)
    out += `<line x1="0" y1="${y}" x2="1200" y2="${y}" stroke="${line}" opacity="${opacity}"/>`;
  return out;
}

function classic(): CoverEntry[] {
  const r = seededRandom(11);
  const list: [string, string][] = [
    [
      'Aurora',
      vertical('#0B1026', '#1E3A5F') +
        waves(150, 40, 400, '#34D399', 0.35) +
        waves(190, 30, 300, '#818CF8', 0.3),
    ],
    ['Blueprint', grid(30, '#1E3A8A', '#93C5FD', 0.3) + grid(150, 'transparent', '#BFDBFE', 0.5)],
    [
      'Dawn peaks',
      vertical('#FDE68A', '#FCA5A5') +
        ridge(r, 200, 80, '#7C3AED', 0.5) +
        ridge(r, 250, 60, '#4C1D95', 0.9),
    ],
    [
      'Ocean',
      vertical('#BAE6FD', '#0369A1') +
        waves(170, 20, 240, '#0EA5E9', 0.6) +
        waves(220, 18, 200, '#075985', 0.8),
    ],
    [
      'Sunset',
      vertical('#F97316', '#7C2D12') +
        '<circle cx="600" cy="210" r="90" fill="#FDE047" opacity="0.9"/>' +
        waves(230, 10, 160, '#431407', 1),
    ],
    [
      'Contours',
      fill('#F0FDF4') +
        Array.from(
          { length: 10 },
          (_, i) =>
            `<ellipse cx="600" cy="150" rx="${60 + i * 55}" ry="${25 + i * 18}" fill="none" stroke="#15803D" opacity="0.45"/>`,
        ).join(''),
    ],
    [
      'City dusk',
      vertical('#312E81', '#DB2777') +
        Array.from(
          { length: 24 },
          (_, i) =>
            `<rect x="${i * 50}" y="${300 - Math.trunc(60 + r() * 150)}" width="44" height="300" fill="#1E1B4B"/>`,
        ).join(''),
    ],
    [
      'Low poly',
      fill('#0F766E') +
        Array.from(
          { length: 20 },
          (_, i) =>
            `<polygon points="${i * 60},300 ${i * 60 + 60},${Math.trunc(r() * 300)} ${i * 60 + 120},300" fill="#14B8A6" opacity="${(0.2 + r() * 0.5).toFixed(2)}"/>`,
        ).join(''),
    ],
    [
      'Meadow',
      vertical('#BFDBFE', '#ECFCCB') +
        waves(220, 25, 500, '#65A30D', 0.8) +
        waves(250, 15, 300, '#3F6212', 1),
    ],
    ['Pastel', gradientCover('#FBCFE8', '#BFDBFE', '#DDD6FE')],
    [
      'Nebula',
      fill('#0B0320') + bokeh('transparent', ['#7C3AED', '#DB2777', '#2563EB']) + stars(r, 80),
    ],
    [
      'Dunes',
      vertical('#FEF3C7', '#F59E0B') +
        waves(200, 35, 700, '#D97706', 0.7) +
        waves(250, 25, 500, '#B45309', 0.9),
    ],
  ];
  return list.map(([name, body]) => ({ name, category: 'Classic', url: svg(body) }));
}

function generated(): CoverEntry[] {
  const r = seededRandom(7);
  const out: CoverEntry[] = [];
  const add = (category: string, name: string, body: string) =>
    out.push({ name, category, url: svg(body) });
  // Nature
  add(
    'Nature',
    'Forest',
    vertical('#A7F3D0', '#ECFCCB') +
      ridge(r, 170, 60, '#4D7C0F', 0.55) +
      ridge(r, 215, 50, '#3F6212', 0.8) +
      ridge(r, 255, 40, '#1A2E05', 1),
  );
  add(
    'Nature',
    'Glacier',
    vertical('#E0F2FE', '#F8FAFC') +
      ridge(r, 180, 110, '#BAE6FD', 0.9) +
      ridge(r, 240, 70, '#7DD3FC', 0.7),
  );
  add(
    'Nature',
    'Lavender',
    vertical('#EDE9FE', '#C4B5FD') +
      waves(200, 20, 120, '#7C3AED', 0.5) +
      waves(240, 14, 90, '#5B21B6', 0.8),
  );
  add(
    'Nature',
    'Night peaks',
    vertical('#020617', '#1E293B') +
      stars(r, 90) +
      ridge(r, 210, 90, '#334155', 1) +
      ridge(r, 260, 50, '#0F172A', 1),
  );
  add(
    'Nature',
    'Coral reef',
    vertical('#22D3EE', '#0E7490') +
      bokeh('transparent', ['#FB7185', '#F97316', '#FACC15', '#F472B6']),
  );
  add(
    'Nature',
    'Harbour',
    vertical('#FDE68A', '#60A5FA') +
      waves(220, 8, 120, '#1D4ED8', 0.7) +
      waves(250, 6, 90, '#1E3A8A', 0.9),
  );
  add(
    'Nature',
    'Autumn',
    bokeh('#431407', ['#EA580C', '#F59E0B', '#B91C1C', '#FBBF24', '#9A3412']),
  );
  add(
    'Nature',
    'Rainforest',
    vertical('#064E3B', '#022C22') +
      ridge(r, 160, 70, '#047857', 0.6) +
      ridge(r, 230, 60, '#065F46', 0.9),
  );
  // Construction
  add(
    'Construction',
    'Hazard',
    fill('#FACC15') +
      Array.from(
        { length: 20 },
        (_, i) =>
          `<polygon points="${i * 80 - 150},300 ${i * 80 - 110},300 ${i * 80 + 40},0 ${i * 80},0" fill="#111827"/>`,
      ).join(''),
  );
  add(
    'Construction',
    'Brickwork',
    fill('#7F1D1D') +
      Array.from({ length: 10 }, (_, row) =>
        Array.from(
          { length: 14 },
          (_, c) =>
            `<rect x="${c * 90 - (row % 2) * 45}" y="${row * 30}" width="86" height="26" fill="#B91C1C" opacity="${(0.6 + r() * 0.4).toFixed(2)}"/>`,
        ).join(''),
      ).join(''),
  );
  add(
    'Construction',
    'Steel frame',
    grid(100, '#1F2937', '#9CA3AF', 0.7) +
      Array.from(
        { length: 12 },
        (_, i) =>
          `<line x1="${i * 100}" y1="0" x2="${i * 100 + 100}" y2="300" stroke="#6B7280" opacity="0.5"/>`,
      ).join(''),
  );
  add('Construction', 'Concrete', chips(r, 220, '#D6D3D1', ['#A8A29E', '#78716C', '#E7E5E4']));
  add(
    'Construction',
    'Crane skyline',
    vertical('#FDBA74', '#FEF3C7') +
      Array.from(
        { length: 16 },
        (_, i) =>
          `<rect x="${i * 75}" y="${300 - Math.trunc(50 + r() * 110)}" width="70" height="300" fill="#44403C"/>`,
      ).join('') +
      '<path d="M300 300 V40 M220 60 H720 M300 40 L700 60" stroke="#1C1917" stroke-width="6" fill="none"/>',
  );
  add(
    'Construction',
    'Site plan',
    grid(25, '#EFF6FF', '#2563EB', 0.25) +
      Array.from(
        { length: 6 },
        () =>
          `<rect x="${Math.trunc(r() * 1000)}" y="${Math.trunc(r() * 200)}" width="${Math.trunc(80 + r() * 140)}" height="${Math.trunc(40 + r() * 60)}" fill="none" stroke="#1D4ED8" stroke-width="3"/>`,
      ).join(''),
  );
  // Patterns
  add(
    'Patterns',
    'Hexagons',
    fill('#0F172A') +
      Array.from({ length: 60 }, (_, i) => {
        const x = (i % 15) * 84 + (Math.floor(i / 15) % 2) * 42;
        const y = Math.floor(i / 15) * 74 + 20;
        return `<polygon points="${x},${y} ${x + 36},${y + 20} ${x + 36},${y + 60} ${x},${y + 80} ${x - 36},${y + 60} ${x - 36},${y + 20}" fill="none" stroke="#38BDF8" opacity="${(0.2 + r() * 0.6).toFixed(2)}"/>`;
      }).join(''),
  );
  add(
    'Patterns',
    'Terrazzo',
    chips(r, 160, '#F5F5F4', ['#F97316', '#0EA5E9', '#A3A3A3', '#22C55E', '#E11D48', '#1F2937']),
  );
  add(
    'Patterns',
    'Circuit',
    fill('#052E16') +
      Array.from({ length: 40 }, () => {
        const x = Math.trunc(r() * 1200);
        const y = Math.trunc(r() * 300);
        const l = Math.trunc(40 + r() * 160);
        return `<path d="M${x} ${y} h${l} v${Math.trunc(r() * 60)}" stroke="#4ADE80" fill="none" opacity="0.6"/><circle cx="${x}" cy="${y}" r="4" fill="#86EFAC"/>`;
      }).join(''),
  );
  add(
    'Patterns',
    'Isometric',
    fill('#F1F5F9') +
      Array.from(
        { length: 40 },
        (_, i) =>
          `<line x1="${i * 60 - 600}" y1="300" x2="${i * 60}" y2="0" stroke="#94A3B8" opacity="0.5"/><line x1="${i * 60 - 600}" y1="0" x2="${i * 60}" y2="300" stroke="#94A3B8" opacity="0.5"/>`,
      ).join(''),
  );
  add(
    'Patterns',
    'Dots',
    fill('#FFF7ED') +
      Array.from(
        { length: 200 },
        (_, i) =>
          `<circle cx="${(i % 40) * 30 + 15}" cy="${Math.floor(i / 40) * 60 + 30}" r="${(3 + r() * 5).toFixed(1)}" fill="#FB923C" opacity="0.7"/>`,
      ).join(''),
  );
  add(
    'Patterns',
    'Stripes',
    fill('#1E293B') +
      Array.from(
        { length: 30 },
        (_, i) =>
          `<rect x="${i * 40}" width="20" height="300" fill="${pick(r, ['#F43F5E', '#F59E0B', '#10B981', '#3B82F6'])}" opacity="0.7"/>`,
      ).join(''),
  );
  // Gradients
  add('Gradients', 'Mint', gradientCover('#ECFDF5', '#6EE7B7'));
  add('Gradients', 'Ocean deep', gradientCover('#0C4A6E', '#082F49', '#0369A1'));
  add('Gradients', 'Peach', gradientCover('#FFEDD5', '#FDA4AF'));
  add('Gradients', 'Royal', gradientCover('#312E81', '#6D28D9', '#4338CA'));
  add('Gradients', 'Ember', gradientCover('#7F1D1D', '#F97316', '#DC2626'));
  add('Gradients', 'Slate', gradientCover('#475569', '#0F172A'));
  // Abstract
  add(
    'Abstract',
    'Bokeh',
    bokeh('#111827', ['#F472B6', '#60A5FA', '#FBBF24', '#34D399', '#A78BFA', '#F87171']),
  );
  add('Abstract', 'Watercolour', bokeh('#FFFBEB', ['#93C5FD', '#F9A8D4', '#FDE68A', '#A7F3D0']));
  add(
    'Abstract',
    'Borealis',
    vertical('#020617', '#0F172A') +
      stars(r, 60) +
      waves(140, 50, 600, '#22D3EE', 0.3) +
      waves(170, 40, 500, '#4ADE80', 0.3),
  );
  add(
    'Abstract',
    'Ribbons',
    gradientCover('#FDF2F8', '#EEF2FF') +
      waves(120, 60, 600, '#EC4899', 0.35) +
      waves(180, 50, 500, '#6366F1', 0.35) +
      waves(240, 40, 400, '#14B8A6', 0.35),
  );
  return out;
}

export const COVER_CATALOGUE: readonly CoverEntry[] = [...classic(), ...generated()];

export function catalogueUrl(name: string): string {
  return COVER_CATALOGUE.find((c) => c.name === name)?.url ?? '';
}
