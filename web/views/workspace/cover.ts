// A workspace's cover: drawn only from a catalogue name or an address the picture rule
// allows, as a style object with the address quoted; and an upload made into a JPEG.
import type { CSSProperties } from 'react';
import { catalogueUrl } from '../../board/coverCatalogue';
import { cssUrl } from '../../board/covers';
import { safe_picture } from '../../team-server/pictureRule';
import { cover_size, encode_cover } from './logic';

export const UNREADABLE = 'That image could not be read.';

export function cover_address(value: string | null): string {
  if (!value) return '';
  if (value.startsWith('c:')) return catalogueUrl(value.slice(2));
  const safe = safe_picture(value);
  return safe && !/^blob:/i.test(safe) ? safe : '';
}

export function cover_style(value: string | null): CSSProperties {
  const url = cover_address(value);
  if (!url) return {};
  return {
    backgroundImage: cssUrl(url),
    backgroundSize: 'cover',
    backgroundPosition: 'center',
    backgroundRepeat: 'no-repeat',
  };
}

function decode(file: Blob): Promise<HTMLImageElement> {
  return new Promise((ok, fail) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      ok(img);
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      fail(new Error(UNREADABLE));
    };
    img.src = url;
  });
}

/** The picture drawn at most 1600 wide and encoded as a JPEG data address. */
export async function cover_from_file(file: Blob): Promise<string> {
  const img = await decode(file);
  if (!img.naturalWidth || !img.naturalHeight) throw new Error(UNREADABLE);
  const size = cover_size(img.naturalWidth, img.naturalHeight);
  const canvas = document.createElement('canvas');
  canvas.width = size.w;
  canvas.height = size.h;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(UNREADABLE);
  ctx.drawImage(img, 0, 0, size.w, size.h);
  return encode_cover((q) => canvas.toDataURL('image/jpeg', q));
}
