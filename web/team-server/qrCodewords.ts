// QR Code data for byte mode at error-correction level M, versions 1 to 10: the bit stream,
// padding, Reed-Solomon error correction and block interleaving.

// Per version: error-correction codewords per block, and the blocks as [count, data codewords].
const LEVEL_M: readonly (readonly [number, readonly (readonly [number, number])[]])[] = [
  [10, [[1, 16]]],
  [16, [[1, 28]]],
  [26, [[1, 44]]],
  [18, [[2, 32]]],
  [24, [[2, 43]]],
  [16, [[4, 27]]],
  [18, [[4, 31]]],
  [
    22,
    [
      [2, 38],
      [2, 39],
    ],
  ],
  [
    22,
    [
      [3, 36],
      [2, 37],
    ],
  ],
  [
    26,
    [
      [4, 43],
      [1, 44],
    ],
  ],
];

export const MAX_VERSION = LEVEL_M.length;
export const TOO_LONG = 'Content too long for a version-10 QR code.';

function data_codewords(version: number): number {
  return LEVEL_M[version - 1][1].reduce((n, [count, size]) => n + count * size, 0);
}

const count_bits = (version: number) => (version <= 9 ? 8 : 16);

/** The bytes each version holds in byte mode at level M. */
export function byte_capacity(version: number): number {
  return Math.floor((data_codewords(version) * 8 - 4 - count_bits(version)) / 8);
}

export function smallest_version(byteCount: number): number {
  for (let v = 1; v <= MAX_VERSION; v++) if (byte_capacity(v) >= byteCount) return v;
  throw new Error(TOO_LONG);
}

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1.
const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
for (let i = 0, x = 1; i < 255; i++) {
  EXP[i] = x;
  LOG[x] = i;
  x <<= 1;
  if (x & 0x100) x ^= 0x11d;
}
for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255];

const gf_mul = (a: number, b: number) => (a === 0 || b === 0 ? 0 : EXP[LOG[a] + LOG[b]]);

function generator(degree: number): number[] {
  let g = [1];
  for (let i = 0; i < degree; i++) {
    const next = new Array<number>(g.length + 1).fill(0);
    for (let j = 0; j < g.length; j++) {
      next[j] ^= g[j];
      next[j + 1] ^= gf_mul(g[j], EXP[i]);
    }
    g = next;
  }
  return g;
}

/** The remainder of data × x^degree by the generator: the error-correction codewords. */
export function reed_solomon(data: readonly number[], degree: number): number[] {
  const g = generator(degree);
  const rem = new Array<number>(degree).fill(0);
  for (const byte of data) {
    const factor = byte ^ rem[0];
    rem.shift();
    rem.push(0);
    for (let i = 0; i < degree; i++) rem[i] ^= gf_mul(g[i + 1], factor);
  }
  return rem;
}

function data_stream(bytes: Uint8Array, version: number): number[] {
  const capacityBits = data_codewords(version) * 8;
  const bits: number[] = [];
  const put = (value: number, length: number) => {
    for (let i = length - 1; i >= 0; i--) bits.push((value >>> i) & 1);
  };
  put(0b0100, 4);
  put(bytes.length, count_bits(version));
  for (const b of bytes) put(b, 8);
  put(0, Math.min(4, capacityBits - bits.length));
  put(0, (8 - (bits.length % 8)) % 8);
  const out: number[] = [];
  for (let i = 0; i < bits.length; i += 8) {
    out.push(bits.slice(i, i + 8).reduce((n, bit) => (n << 1) | bit, 0));
  }
  for (let pad = 0xec; out.length < capacityBits / 8; pad ^= 0xec ^ 0x11) out.push(pad);
  return out;
}

/** The final codeword sequence: data blocks then error-correction blocks, interleaved. */
export function codewords(bytes: Uint8Array, version: number): number[] {
  const [ecLength, groups] = LEVEL_M[version - 1];
  const data = data_stream(bytes, version);
  const blocks: number[][] = [];
  let at = 0;
  for (const [count, size] of groups) {
    for (let i = 0; i < count; i++) {
      blocks.push(data.slice(at, at + size));
      at += size;
    }
  }
  const ec = blocks.map((b) => reed_solomon(b, ecLength));
  const out: number[] = [];
  const longest = Math.max(...blocks.map((b) => b.length));
  for (let i = 0; i < longest; i++) for (const b of blocks) if (i < b.length) out.push(b[i]);
  for (let i = 0; i < ecLength; i++) for (const e of ec) out.push(e[i]);
  return out;
}
