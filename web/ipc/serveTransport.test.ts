// @vitest-environment node
// The loopback transport's piecewise JSON parse: whatever the cuts between arriving pieces, the
// value is the one JSON.parse gives, and what it cannot follow is left to the whole-text parse.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

interface Pieces {
  push(text: string): void;
  result(): unknown;
}
interface Transport {
  JsonPieces: new (least?: number) => Pieces;
  readJson(res: Response): Promise<unknown>;
}

const source = readFileSync(
  new URL('../../src/assets/page/serve_transport.js', import.meta.url),
  'utf8',
);
const loaded = new Function(
  'location',
  'sessionStorage',
  'history',
  `${source}\nreturn { JsonPieces, readJson };`,
)(
  { hash: '', pathname: '/', search: '' },
  { getItem: () => null, setItem: () => {} },
  { state: null, replaceState: () => {} },
) as Transport;

// Read at every piece, however small, so that each cut is where the pieces meet.
function piecewise(text: string, size: number): unknown {
  const p = new loaded.JsonPieces(1);
  for (let i = 0; i < text.length; i += size) p.push(text.slice(i, i + size));
  return p.result();
}

const SIZES = [1, 2, 3, 7, 64, 1 << 20];

// A bundle-like answer: a long array of objects whose first key recurs inside values, in strings
// and nested arrays, so that some likely cuts are wrong.
function bigAnswer(n: number): string {
  const cells = [];
  for (let i = 0; i < n; i++) {
    const value =
      i % 7 === 0
        ? `note },{"item_id":"fake"} [ ] { \\ " ${i}`
        : i % 5 === 0
          ? { files: [{ item_id: 'x' }, { item_id: 'y', n: [1, [2]] }] }
          : i % 3 === 0
            ? `é😀中${'\\'.repeat(i % 4)}`
            : i;
    cells.push({ item_id: `i${i}`, column_id: 'c', value });
  }
  return JSON.stringify({
    ok: true,
    value: { board: { id: 'b', tags: ['a', 'b'] }, cells, deps: [], items: [[1], [2, 3]] },
  });
}

describe('piecewise JSON parse', () => {
  const same: [string, string][] = [
    ['nested arrays and objects', '{"a":[{"x":1},{"x":[{"x":2},{"x":3}]}],"b":{"c":[1,2],"d":[]}}'],
    ['brackets and cuts inside strings', '[{"k":"},{\\"k\\":1"},{"k":"}]"},{"k":"[{"}]'],
    ['backslash runs before quotes', '{"a":[{"b":"\\\\"},{"b":"\\\\\\""},{"b":"x\\\\\\\\"}]}'],
    ['non-ASCII text', '{"a":[{"é":"😀"},{"é":"中文 \\u00e9"}],"z":"ÿ"}'],
    ['whitespace between tokens', ' { "a" : [ { "b" : 1 } ,\n { "b" : 2 } ] , "c" : [ ] } '],
    ['an array at the root', '[{"a":1},{"a":2},[3],"x",null]'],
    ['values without arrays', '{"ok":true,"value":{"n":-0,"e":1e5,"s":"t","f":false}}'],
    ['plain scalars', '"just text"'],
    ['a big answer', bigAnswer(3000)],
  ];
  it.each(same)('gives what JSON.parse gives: %s', (_name, text) => {
    for (const size of SIZES) expect(piecewise(text, size)).toEqual(JSON.parse(text));
  });

  it('keeps a __proto__ key as an own field, as JSON.parse does', () => {
    const text = '{"__proto__":{"list":[{"a":1},{"a":2}]},"x":[{"a":3}]}';
    for (const size of SIZES) {
      const v = piecewise(text, size) as Record<string, unknown>;
      expect(Object.getPrototypeOf(v)).toBe(Object.prototype);
      expect(Object.hasOwn(v, '__proto__')).toBe(true);
      expect(v).toEqual(JSON.parse(text));
    }
  });

  const whole: [string, string][] = [
    ['a repeated key', '{"a":[{"b":1}],"a":[]}'],
    ['a trailing comma', '{"a":[{"b":1}],}'],
    ['a missing bracket', '{"a":[{"b":1}'],
    ['text after the value', '{"a":[1]} x'],
    ['a broken element', '{"a":[{"b":1},{"b":}]}'],
  ];
  it.each(whole)('leaves the whole-text parse to decide on %s', (_name, text) => {
    for (const size of SIZES) expect(piecewise(text, size)).toBeUndefined();
  });

  it('reads a large object in small pieces, and leaves a value over a megabyte to the whole parse', () => {
    const keys = JSON.stringify(
      Object.fromEntries([...Array(60000).keys()].map((i) => [`k${i}`, i])),
    );
    const long = JSON.stringify({ a: [{ b: 'x'.repeat(3 << 20) }], c: 'y'.repeat(3 << 20) });
    for (const [text, whole] of [
      [keys, false],
      [long, true],
    ] as const) {
      const p = new loaded.JsonPieces();
      for (let i = 0; i < text.length; i += 512) p.push(text.slice(i, i + 512));
      expect(p.result()).toEqual(whole ? undefined : JSON.parse(text));
    }
  });
});

describe('readJson', () => {
  // A response whose body arrives in byte pieces of the given size, cutting UTF-8 sequences.
  function arriving(text: string, size: number): Response {
    const bytes = new TextEncoder().encode(text);
    let at = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(c) {
        if (at >= bytes.length) return c.close();
        c.enqueue(bytes.slice(at, at + size));
        at += size;
      },
    });
    return new Response(body, { headers: { 'Content-Length': String(bytes.length) } });
  }

  const big = bigAnswer(40000);

  it('parses a large answer as it arrives, whatever the cuts', async () => {
    expect(big.length).toBeGreaterThan(1 << 20);
    for (const size of [4099, 65536]) {
      expect(await loaded.readJson(arriving(big, size))).toEqual(JSON.parse(big));
    }
  });

  it('fails a large broken answer as the whole-text parse does, and reads small ones whole', async () => {
    const broken = big.slice(0, -2);
    const want = await new Response(broken).json().catch((e: Error) => `${e.name}: ${e.message}`);
    const got = await loaded
      .readJson(arriving(broken, 65536))
      .catch((e: Error) => `${e.name}: ${e.message}`);
    expect(got).toBe(want);
    expect(await loaded.readJson(arriving('{"ok":true,"value":[{"a":"é"}]}', 3))).toEqual({
      ok: true,
      value: [{ a: 'é' }],
    });
  });
});
