// The QR Code symbol: function patterns, codeword placement, format and version information,
// and the choice among the eight masks by the four penalty rules.

const ALIGNMENT: readonly (readonly number[])[] = [
  [],
  [6, 18],
  [6, 22],
  [6, 26],
  [6, 30],
  [6, 34],
  [6, 22, 38],
  [6, 24, 42],
  [6, 26, 46],
  [6, 28, 50],
];

type Grid = boolean[][];

const MASKS: readonly ((x: number, y: number) => boolean)[] = [
  (x, y) => (x + y) % 2 === 0,
  (_x, y) => y % 2 === 0,
  (x) => x % 3 === 0,
  (x, y) => (x + y) % 3 === 0,
  (x, y) => (Math.floor(x / 3) + Math.floor(y / 2)) % 2 === 0,
  (x, y) => ((x * y) % 2) + ((x * y) % 3) === 0,
  (x, y) => (((x * y) % 2) + ((x * y) % 3)) % 2 === 0,
  (x, y) => (((x + y) % 2) + ((x * y) % 3)) % 2 === 0,
];

class QrSymbol {
  readonly size: number;
  readonly dark: Grid;
  readonly fixed: Grid;

  constructor(
    readonly version: number,
    from?: QrSymbol,
  ) {
    this.size = version * 4 + 17;
    const blank = () => Array.from({ length: this.size }, () => new Array(this.size).fill(false));
    // A copy shares the function-pattern map, which only the same marks are written to again.
    this.dark = from ? from.dark.map((row) => row.slice()) : blank();
    this.fixed = from ? from.fixed : blank();
  }

  set(x: number, y: number, dark: boolean): void {
    this.dark[y][x] = dark;
    this.fixed[y][x] = true;
  }

  draw_function_patterns(): void {
    const n = this.size;
    for (let i = 0; i < n; i++) {
      this.set(6, i, i % 2 === 0);
      this.set(i, 6, i % 2 === 0);
    }
    for (const [cx, cy] of [
      [3, 3],
      [n - 4, 3],
      [3, n - 4],
    ]) {
      for (let dy = -4; dy <= 4; dy++) {
        for (let dx = -4; dx <= 4; dx++) {
          const x = cx + dx;
          const y = cy + dy;
          const d = Math.max(Math.abs(dx), Math.abs(dy));
          if (x >= 0 && x < n && y >= 0 && y < n) this.set(x, y, d !== 2 && d !== 4);
        }
      }
    }
    const pos = ALIGNMENT[this.version - 1];
    const last = pos.length - 1;
    for (let i = 0; i <= last; i++) {
      for (let j = 0; j <= last; j++) {
        if ((i === 0 && j === 0) || (i === 0 && j === last) || (i === last && j === 0)) continue;
        for (let dy = -2; dy <= 2; dy++) {
          for (let dx = -2; dx <= 2; dx++) {
            this.set(pos[i] + dx, pos[j] + dy, Math.max(Math.abs(dx), Math.abs(dy)) !== 1);
          }
        }
      }
    }
    this.draw_format(0);
    this.draw_version();
  }

  // Level M's two bits are 00, so the format data is the mask number alone.
  draw_format(mask: number): void {
    let rem = mask;
    for (let i = 0; i < 10; i++) rem = (rem << 1) ^ ((rem >>> 9) * 0x537);
    const bits = ((mask << 10) | rem) ^ 0x5412;
    const bit = (i: number) => ((bits >>> i) & 1) === 1;
    const n = this.size;
    for (let i = 0; i <= 5; i++) this.set(8, i, bit(i));
    this.set(8, 7, bit(6));
    this.set(8, 8, bit(7));
    this.set(7, 8, bit(8));
    for (let i = 9; i < 15; i++) this.set(14 - i, 8, bit(i));
    for (let i = 0; i < 8; i++) this.set(n - 1 - i, 8, bit(i));
    for (let i = 8; i < 15; i++) this.set(8, n - 15 + i, bit(i));
    this.set(8, n - 8, true);
  }

  draw_version(): void {
    if (this.version < 7) return;
    let rem = this.version;
    for (let i = 0; i < 12; i++) rem = (rem << 1) ^ ((rem >>> 11) * 0x1f25);
    const bits = (this.version << 12) | rem;
    for (let i = 0; i < 18; i++) {
      const dark = ((bits >>> i) & 1) === 1;
      const a = this.size - 11 + (i % 3);
      const b = Math.floor(i / 3);
      this.set(a, b, dark);
      this.set(b, a, dark);
    }
  }

  place(data: readonly number[]): void {
    const n = this.size;
    let i = 0;
    for (let right = n - 1; right >= 1; right -= 2) {
      if (right === 6) right = 5;
      const upward = ((right + 1) & 2) === 0;
      for (let vert = 0; vert < n; vert++) {
        const y = upward ? n - 1 - vert : vert;
        for (let j = 0; j < 2; j++) {
          const x = right - j;
          if (this.fixed[y][x] || i >= data.length * 8) continue;
          this.dark[y][x] = ((data[i >>> 3] >>> (7 - (i & 7))) & 1) === 1;
          i++;
        }
      }
    }
  }

  apply_mask(mask: number): void {
    const test = MASKS[mask];
    for (let y = 0; y < this.size; y++) {
      for (let x = 0; x < this.size; x++) {
        if (!this.fixed[y][x] && test(x, y)) this.dark[y][x] = !this.dark[y][x];
      }
    }
  }
}

// 1:1:3:1:1 dark-light ratio with four light modules on either side, read as 11 bits; outside
// the symbol counts as light.
const FINDER_BEFORE_LIGHT = 0b10111010000;
const FINDER_AFTER_LIGHT = 0b00001011101;

function line_penalty(n: number, dark: (i: number) => boolean): number {
  let score = 0;
  let run = 0;
  let prev = false;
  let window = 0;
  for (let i = 0; i < n + 8; i++) {
    const inside = i >= 4 && i < n + 4;
    const m = inside && dark(i - 4);
    if (inside) {
      if (i > 4 && m === prev) run++;
      else {
        if (run >= 5) score += run - 2;
        run = 1;
      }
      prev = m;
    }
    window = ((window << 1) | (m ? 1 : 0)) & 0x7ff;
    if (i >= 10 && (window === FINDER_BEFORE_LIGHT || window === FINDER_AFTER_LIGHT)) score += 40;
  }
  if (run >= 5) score += run - 2;
  return score;
}

/** The four penalty rules: runs, 2x2 blocks, finder look-alikes, dark balance. */
export function penalty(dark: Grid): number {
  const n = dark.length;
  let score = 0;
  for (let y = 0; y < n; y++) score += line_penalty(n, (x) => dark[y][x]);
  for (let x = 0; x < n; x++) score += line_penalty(n, (y) => dark[y][x]);
  let darkCount = 0;
  for (let y = 0; y < n; y++) {
    for (let x = 0; x < n; x++) {
      const c = dark[y][x];
      if (c) darkCount++;
      if (y + 1 < n && x + 1 < n && dark[y][x + 1] === c && dark[y + 1][x] === c) {
        if (dark[y + 1][x + 1] === c) score += 3;
      }
    }
  }
  const total = n * n;
  const k = Math.ceil(Math.abs(darkCount * 20 - total * 10) / total) - 1;
  return score + Math.max(k, 0) * 10;
}

/** The finished symbol with the mask of lowest penalty: rows of dark flags. */
export function qr_matrix(version: number, data: readonly number[]): Grid {
  let best: Grid | null = null;
  let bestScore = Infinity;
  const unmasked = new QrSymbol(version);
  unmasked.draw_function_patterns();
  unmasked.place(data);
  for (let mask = 0; mask < MASKS.length; mask++) {
    const s = new QrSymbol(version, unmasked);
    s.apply_mask(mask);
    s.draw_format(mask);
    const score = penalty(s.dark);
    if (score < bestScore) {
      bestScore = score;
      best = s.dark;
    }
  }
  return best as Grid;
}
