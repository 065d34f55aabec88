// Draws the application's icon and logos as PNG files (run once; the output is committed).
// usage: node tools/make-images.mjs web/images
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}
function png(w, h, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  const raw = Buffer.alloc((w * 4 + 1) * h);
  for (let y = 0; y < h; y++) rgba.copy(raw, y * (w * 4 + 1) + 1, y * w * 4, (y + 1) * w * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Shapes are signed distances (negative inside); coverage is smoothed over one pixel.
const segment = (ax, ay, bx, by, r) => (x, y) => {
  const px = x - ax,
    py = y - ay,
    dx = bx - ax,
    dy = by - ay;
  const t = Math.max(0, Math.min(1, (px * dx + py * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - dx * t, py - dy * t) - r;
};
const ring =
  (cx, cy, rad, r, from = -Math.PI, to = Math.PI) =>
  (x, y) => {
    const a = Math.atan2(y - cy, x - cx);
    if (a < from || a > to) {
      const e1 = [cx + rad * Math.cos(from), cy + rad * Math.sin(from)];
      const e2 = [cx + rad * Math.cos(to), cy + rad * Math.sin(to)];
      return Math.min(Math.hypot(x - e1[0], y - e1[1]), Math.hypot(x - e2[0], y - e2[1])) - r;
    }
    return Math.abs(Math.hypot(x - cx, y - cy) - rad) - r;
  };
const roundRect = (x0, y0, x1, y1, rad) => (x, y) => {
  const qx = Math.max(x0 + rad - x, 0, x - (x1 - rad));
  const qy = Math.max(y0 + rad - y, 0, y - (y1 - rad));
  const inside = Math.min(Math.max(x0 + rad - x, x - (x1 - rad), y0 + rad - y, y - (y1 - rad)), 0);
  return Math.hypot(qx, qy) + inside - rad;
};
const union =
  (...fs) =>
  (x, y) =>
    Math.min(...fs.map((f) => f(x, y)));
const cover = (d) => Math.max(0, Math.min(1, 0.5 - d));

function canvas(w, h) {
  const px = Buffer.alloc(w * h * 4);
  return {
    w,
    h,
    px,
    fill(shape, color) {
      for (let y = 0; y < h; y++) {
        for (let x = 0; x < w; x++) {
          const a = cover(shape(x + 0.5, y + 0.5));
          if (a <= 0) continue;
          const [r, g, b] = typeof color === 'function' ? color(x, y) : color;
          const i = (y * w + x) * 4;
          const da = px[i + 3] / 255,
            oa = a + da * (1 - a);
          for (const [k, v] of [r, g, b].entries()) {
            px[i + k] = Math.round((v * a + px[i + k] * da * (1 - a)) / oa);
          }
          px[i + 3] = Math.round(oa * 255);
        }
      }
    },
  };
}

const mix = (c1, c2, t) => c1.map((v, i) => v + (c2[i] - v) * t);
const teal = [28, 196, 170],
  indigo = [86, 72, 220];

// The mark: a rounded tile with a gradient and a bold V with a spark above its right arm.
function drawMark(cv, ox, oy, s) {
  const k = s / 512;
  cv.fill(roundRect(ox, oy, ox + s, oy + s, 112 * k), (x, y) =>
    mix(teal, indigo, (x - ox + (y - oy)) / (2 * s)),
  );
  const v = union(
    segment(ox + 142 * k, oy + 150 * k, ox + 256 * k, oy + 372 * k, 34 * k),
    segment(ox + 256 * k, oy + 372 * k, ox + 370 * k, oy + 150 * k, 34 * k),
  );
  cv.fill(v, [255, 255, 255]);
  cv.fill((x, y) => Math.hypot(x - (ox + 392 * k), y - (oy + 104 * k)) - 26 * k, [255, 214, 102]);
}

// "VELORA" in strokes, each letter in a 100 x 140 box.
function drawWord(cv, ox, oy, color) {
  const r = 13;
  const letters = [
    (x) => union(segment(x, 0, x + 50, 140, r), segment(x + 50, 140, x + 100, 0, r)),
    (x) =>
      union(
        segment(x + 8, 0, x + 8, 140, r),
        segment(x + 8, 0, x + 88, 0, r),
        segment(x + 8, 70, x + 76, 70, r),
        segment(x + 8, 140, x + 88, 140, r),
      ),
    (x) => union(segment(x + 8, 0, x + 8, 140, r), segment(x + 8, 140, x + 86, 140, r)),
    (x) => ring(x + 50, 70, 58, r),
    (x) =>
      union(
        segment(x + 8, 0, x + 8, 140, r),
        segment(x + 8, 0, x + 50, 0, r),
        segment(x + 8, 76, x + 50, 76, r),
        ring(x + 50, 38, 38, r, -Math.PI / 2, Math.PI / 2),
        segment(x + 44, 76, x + 92, 140, r),
      ),
    (x) =>
      union(
        segment(x, 140, x + 50, 0, r),
        segment(x + 50, 0, x + 100, 140, r),
        segment(x + 24, 92, x + 76, 92, r),
      ),
  ];
  letters.forEach((shape, i) => {
    const f = shape(ox + i * 138);
    cv.fill((x, y) => f(x, y - oy), color);
  });
}

const out = process.argv[2] ?? 'web/images';
const icon = canvas(512, 512);
drawMark(icon, 16, 16, 480);
const iconPng = png(512, 512, icon.px);
writeFileSync(join(out, 'logo.png'), iconPng);
writeFileSync(join(out, 'velora-icon.png'), iconPng);

for (const [name, color] of [
  ['velora-logo-light.png', [27, 36, 51]],
  ['velora-logo-dark.png', [232, 238, 247]],
]) {
  const cv = canvas(1089, 260);
  drawMark(cv, 20, 20, 220);
  drawWord(cv, 268, 60, color);
  writeFileSync(join(out, name), png(1089, 260, cv.px));
}
