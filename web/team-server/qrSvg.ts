// A QR Code of a text as an SVG picture: byte mode (UTF-8), level M, the smallest of versions 1
// to 10, four modules of quiet zone.

import { codewords, smallest_version } from './qrCodewords';
import { qr_matrix } from './qrMatrix';

export { TOO_LONG as QR_TOO_LONG } from './qrCodewords';

export function qr_svg(text: string, size = 200): string {
  const bytes = new TextEncoder().encode(text);
  const version = smallest_version(bytes.length);
  const matrix = qr_matrix(version, codewords(bytes, version));
  const side = matrix.length + 8;
  let path = '';
  matrix.forEach((row, y) =>
    row.forEach((dark, x) => {
      if (dark) path += 'M' + (x + 4) + ' ' + (y + 4) + 'h1v1h-1z';
    }),
  );
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" ` +
    `viewBox="0 0 ${side} ${side}" shape-rendering="crispEdges" role="img" aria-label="QR code">` +
    `<rect width="${side}" height="${side}" fill="#fff"/><path d="${path}" fill="#000"/></svg>`
  );
}
