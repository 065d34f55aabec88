// The drawn width of a short text, for labels placed by hand in SVG: system fonts differ from
// machine to machine, so a width per character is only the fallback where nothing can measure.
let pen: OffscreenCanvasRenderingContext2D | null | undefined;
const widths = new Map<string, number>();

/** `text`'s width in `font` (a CSS font shorthand), or `fallbackCharW` a character. */
export function text_width(text: string, font: string, fallbackCharW: number): number {
  const key = font + '\n' + text;
  const known = widths.get(key);
  if (known !== undefined) return known;
  // An offscreen canvas needs no document; where there is none (jsdom), the estimate stands.
  pen ??=
    typeof OffscreenCanvas === 'undefined' ? null : new OffscreenCanvas(1, 1).getContext('2d');
  if (!pen) return text.length * fallbackCharW;
  pen.font = font;
  const w = pen.measureText(text).width;
  widths.set(key, w);
  return w;
}
