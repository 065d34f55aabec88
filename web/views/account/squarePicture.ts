// A chosen picture as the account page sends it: the largest centred square, 256 pixels a side,
// as a JPEG data URL. Everything happens on this computer before anything is sent.
import { centred_square } from '../../team-server/serverTransport';

export const PICTURE_SIDE = 256;
export const NO_CANVAS = 'This device cannot process images.';
export const UNREADABLE_PICTURE = 'That image could not be read. Try a different file.';

function decode(file: Blob): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(file);
  return new Promise<HTMLImageElement>((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(UNREADABLE_PICTURE));
    img.src = url;
  }).finally(() => URL.revokeObjectURL(url));
}

/** Fails with a sentence for the page: no drawing on this device, or a file that is no image. */
export async function square_picture(file: Blob): Promise<string> {
  let img: HTMLImageElement;
  try {
    img = await decode(file);
  } catch {
    throw new Error(UNREADABLE_PICTURE);
  }
  const canvas = document.createElement('canvas');
  canvas.width = PICTURE_SIDE;
  canvas.height = PICTURE_SIDE;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(NO_CANVAS);
  try {
    const { sx, sy, side } = centred_square(img.naturalWidth, img.naturalHeight);
    if (side <= 0) throw new Error(UNREADABLE_PICTURE);
    // JPEG has no transparency: a transparent picture sits on white rather than black.
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, PICTURE_SIDE, PICTURE_SIDE);
    ctx.drawImage(img, sx, sy, side, side, 0, 0, PICTURE_SIDE, PICTURE_SIDE);
    return canvas.toDataURL('image/jpeg', 0.85);
  } catch {
    throw new Error(UNREADABLE_PICTURE);
  }
}
