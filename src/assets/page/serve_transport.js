// Loopback transport: commands and native operations are POSTs carrying the token, events
// arrive on one event stream. The token comes from the address's fragment, never a file.
const TOKEN_KEY = 'velora.serve.token';
const fromHash = /^#token=([0-9a-f]+)$/.exec(location.hash);
if (fromHash) {
  sessionStorage.setItem(TOKEN_KEY, fromHash[1]);
  history.replaceState(history.state, '', location.pathname + location.search);
}
const token = fromHash ? fromHash[1] : (sessionStorage.getItem(TOKEN_KEY) ?? '');

async function post(path, body) {
  const res = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Velora-Token': token },
    body: JSON.stringify(body ?? {}),
  });
  if (res.status !== 200) throw `velora-serve refused the request (${res.status}).`;
  const r = await readJson(res);
  if (r.ok === true) return r.value ?? null;
  throw typeof r.error === 'string' ? r.error : 'velora-serve did not answer.';
}

let stream = null;
let opened = null;
function eventStream() {
  if (!stream) {
    stream = new EventSource('/events?token=' + encodeURIComponent(token));
    opened = new Promise((resolve) =>
      stream.addEventListener('open', () => resolve(), { once: true }),
    );
  }
  return opened;
}

const transport = {
  kind: 'serve',
  invoke: (cmd, args) => post('/ipc/' + encodeURIComponent(cmd), args),
  native: async (op, args) => {
    const answer = await post('/__velora/native/' + encodeURIComponent(op), args);
    return op === 'open' || op === 'save' ? browserDialog(op, args, answer) : answer;
  },
  saved: (path) => deliverSaved(path),
  subscribe: async (name, deliverEvent) => {
    const ready = eventStream();
    stream.addEventListener(name, (e) => deliverEvent(JSON.parse(e.data)));
    await ready;
  },
};

// A large answer (a big board's bundle) is parsed while it arrives, so that little is left to
// parse at its last byte; a small one, or one the piecewise parse cannot follow, is parsed
// whole, with the same outcome and errors as before.
const PIECEWISE_FROM = 1 << 20;

async function readJson(res) {
  const size = Number(res.headers.get('Content-Length'));
  if (!(size >= PIECEWISE_FROM) || !res.body || typeof TextDecoder !== 'function')
    return res.json();
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  const parser = new JsonPieces();
  const bytes = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    bytes.push(value);
    parser.push(decoder.decode(value, { stream: true }));
  }
  parser.push(decoder.decode());
  const value = parser.result();
  return value !== undefined ? value : new Response(new Blob(bytes)).json();
}

// Parses a JSON text that arrives in pieces, as it arrives: every array outside another array is
// cut at element boundaries and its elements parsed a stretch at a time; the rest (the skeleton,
// with those arrays left empty) is parsed at the end and the arrays put back in place. A stretch
// of an array of objects is found by jumping to the last `},{"firstKey":` in the text so far and
// letting JSON.parse confirm the cut (a cut inside a string or a nested value never parses), so
// only the odd element is read character by character. Anything it cannot follow (a repeated
// key, invalid JSON, one value over a megabyte) makes result() return undefined, and the caller
// parses the whole text.
class JsonPieces {
  // Text is read once `least` characters have come (at the end in any case), so that many tiny
  // pieces do not each copy what is held.
  constructor(least = 16384) {
    this.least = least;
    this.waiting = [];
    this.waitingLength = 0;
    this.s = ''; // text not yet consumed
    this.pos = 0; // scan position in s
    this.skeleton = [];
    this.skelFrom = 0;
    this.frames = []; // open objects of the skeleton: { key, keys }
    this.lastString = null;
    this.strStart = -1;
    this.inString = false;
    this.arrays = []; // { path, items }
    this.arr = null; // the array being read: { path, parts, pieceStart, depth, pattern, first }
    this.failed = false;
  }

  push(text) {
    if (this.failed) return;
    this.waiting.push(text);
    this.waitingLength += text.length;
    if (this.waitingLength >= this.least) this.read();
  }

  read() {
    const text = this.waiting.join('');
    this.waiting = [];
    this.waitingLength = 0;
    let keep;
    if (this.arr) keep = this.arr.pieceStart;
    else {
      // Skeleton text already read moves out; a string being read stays, for its key.
      keep = this.inString ? this.strStart : this.pos;
      this.skeleton.push(this.s.slice(this.skelFrom, keep));
      this.skelFrom = keep;
    }
    // One value this long (a long string, a huge element) would be copied on every piece.
    if (this.s.length - keep > HOLD_LIMIT) {
      this.failed = true;
      this.s = '';
      return;
    }
    this.s = this.s.slice(keep) + text;
    this.pos -= keep;
    if (this.arr) {
      this.arr.pieceStart -= keep;
      this.arr.first -= keep;
    } else this.skelFrom -= keep;
    if (this.inString) this.strStart -= keep;
    try {
      this.scan();
    } catch {
      this.failed = true;
    }
  }

  /** The parsed value, or undefined when the text has to be parsed whole. */
  result() {
    if (!this.failed && this.waiting.length > 0) this.read();
    if (this.failed || this.arr || this.frames.length > 0 || this.inString) return undefined;
    try {
      this.skeleton.push(this.s.slice(this.skelFrom));
      let value = JSON.parse(this.skeleton.join(''));
      for (const { path, items } of this.arrays) {
        if (path.length === 0) {
          value = items;
          continue;
        }
        let holder = value;
        for (let i = 0; i < path.length - 1; i++) holder = holder[path[i]];
        const key = path[path.length - 1];
        const slot = holder[key];
        if (!Array.isArray(slot) || slot.length !== 0) return undefined;
        holder[key] = items;
      }
      return value;
    } catch {
      return undefined;
    }
  }

  scan() {
    const s = this.s;
    const n = s.length;
    let i = this.pos;
    while (i < n) {
      if (this.arr) {
        i = this.scanArray(i);
        continue;
      }
      if (this.inString) {
        const next = this.passString(i);
        if (next < 0) {
          i = n;
          break;
        }
        this.lastString = s.slice(this.strStart, next);
        i = next;
        continue;
      }
      const c = s.charCodeAt(i);
      if (c === 34) {
        this.inString = true;
        this.strStart = i;
        i += 1;
      } else if (c === 123) {
        this.frames.push({ key: null, keys: new Set() });
        this.lastString = null;
        i += 1;
      } else if (c === 125) {
        this.frames.pop();
        i += 1;
      } else if (c === 58) {
        const f = this.frames[this.frames.length - 1];
        if (!f || this.lastString === null) throw new Error('key');
        const raw = this.lastString;
        const key = raw.includes('\\') ? JSON.parse(raw) : raw.slice(1, -1);
        if (f.keys.has(key)) throw new Error('repeated key');
        f.keys.add(key);
        f.key = key;
        this.lastString = null;
        i += 1;
      } else if (c === 91) {
        this.skeleton.push(s.slice(this.skelFrom, i), '[]');
        const path = this.frames.map((f) => f.key);
        this.arr = { path, parts: [], pieceStart: i + 1, depth: 0, pattern: null, first: i + 1 };
        i += 1;
      } else {
        if (c === 44) this.lastString = null;
        i += 1;
      }
    }
    this.pos = i;
  }

  // Past the string being read: just after its closing quote, or -1 when that has not arrived.
  passString(i) {
    const end = stringEnd(this.s, this.strStart, i);
    if (end < 0) return -1;
    this.inString = false;
    return end + 1;
  }

  // Reads array text from i; returns where it stopped (the end of the text, or just past the
  // array's closing bracket, back in the skeleton).
  scanArray(i) {
    const s = this.s;
    const n = s.length;
    const a = this.arr;
    while (i < n) {
      if (this.inString) {
        const next = this.passString(i);
        if (next < 0) return n;
        i = next;
        continue;
      }
      const c = s.charCodeAt(i);
      if (c === 34) {
        this.inString = true;
        this.strStart = i;
      } else if (c === 123 || c === 91) a.depth += 1;
      else if (c === 125 || c === 93) {
        if (a.depth === 0) {
          if (c !== 93) throw new Error('bracket');
          this.flush(i);
          this.arrays.push({ path: a.path, items: a.parts.flat() });
          this.arr = null;
          this.skelFrom = i + 1;
          return i + 1;
        }
        a.depth -= 1;
      } else if (c === 44 && a.depth === 0) {
        i = this.boundary(i);
      }
      i += 1;
    }
    return n;
  }

  // At a comma between elements: jump to the last likely cut in the text so far when JSON.parse
  // confirms it, or parse what is gathered once it is long; returns the comma's position.
  boundary(i) {
    const s = this.s;
    const a = this.arr;
    if (a.pattern === null) a.pattern = firstKeyPattern(s, a.first);
    if (a.pattern && s.length - i > JUMP_AHEAD) {
      const cut = s.lastIndexOf(a.pattern, s.length - a.pattern.length);
      if (cut > i) {
        let items = null;
        try {
          items = JSON.parse('[' + s.slice(a.pieceStart, cut + 1) + ']');
        } catch {
          a.pattern = ''; // cuts here are not safe: read this array by character
        }
        if (items) {
          a.parts.push(items);
          a.pieceStart = cut + 2;
          return cut + 1;
        }
      }
    }
    if (i - a.pieceStart > PIECE) {
      this.flush(i);
      a.pieceStart = i + 1;
    }
    return i;
  }

  flush(end) {
    const a = this.arr;
    a.parts.push(JSON.parse('[' + this.s.slice(a.pieceStart, end) + ']'));
  }
}

const JUMP_AHEAD = 4096;
const PIECE = 65536;
const HOLD_LIMIT = 1 << 20;

// `},{"key":` of an array whose first element is an object starting with a plain key, else ''
// (null while the first element has not arrived).
function firstKeyPattern(s, first) {
  let p = first;
  while (p < s.length && /\s/.test(s[p])) p++;
  if (p + 2 > s.length) return null;
  if (s[p] !== '{' || s[p + 1] !== '"') return '';
  const q = s.indexOf('"', p + 2);
  if (q < 0) return null;
  if (q + 1 >= s.length) return null;
  const key = s.slice(p + 2, q);
  if (key.includes('\\') || s[q + 1] !== ':') return '';
  return '},{"' + key + '":';
}

// The closing quote of the string opened at `open`, searching from `from`; -1 when it has not
// arrived. A quote closes the string when the backslashes before it are even in number.
function stringEnd(s, open, from) {
  for (let q = s.indexOf('"', Math.max(from, open + 1)); q >= 0; q = s.indexOf('"', q + 1)) {
    let k = q - 1;
    while (k > open && s.charCodeAt(k) === 92) k--;
    if ((q - 1 - k) % 2 === 0) return q;
  }
  return -1;
}
