// The drawn width of a short text, for labels placed by hand in SVG: system fonts differ from
// machine to machine, so a width per character is only the fallback where nothing can measure.
let pen: CanvasRenderingContext2D | null | undefined;
const widths = new Map<string, number>();

/** `text`'s width in `font` (a CSS font shorthand), or `fallbackCharW` a character. */
export function text_width(text: string, font: string, fallbackCharW: number): number {
  const key = font + '\n' + text;
  const known = widths.get(key);
  if (known !== undefined) return known;
  if (pen === undefined) pen = make_pen();
  if (!pen) return text.length * fallbackCharW;
  pen.font = font;
  const w = pen.measureText(text).width;
  widths.set(key, w);
  return w;
}

function make_pen(): CanvasRenderingContext2D | null {
  // jsdom has no canvas and says so on the console; it is a test page, and estimates do.
  if (typeof document === 'undefined' || /jsdom/i.test(navigator.userAgent)) return null;
  try {
    return document.createElement('canvas').getContext('2d');
  } catch {
    return null;
  }
}
