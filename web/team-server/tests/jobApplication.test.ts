// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { application_blob, application_body, base64_bytes } from '../jobApplication';

// The body as the server receives it (jsdom's Blob is read through its FileReader).
const read = (b: Blob) =>
  new Promise<Record<string, unknown>>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(JSON.parse(String(reader.result)) as Record<string, unknown>);
    reader.readAsText(b);
  });

describe('an application body', () => {
  it.each([
    ['plain answers', { about: 'Me', experience: 'Lots' }, 'cv.pdf'],
    [
      'answers and a name JSON must escape',
      { about: 'Say "hi"\n\\ back', experience: 'Tabs\there, ünïcödé and 😀' },
      'My "best" C.V.docx',
    ],
  ])('%s read back as the JSON sent', async (_, answers, name) => {
    const body = application_blob(answers, name, 'JVBERi0=');
    expect(body.type).toBe('application/json');
    expect(await read(body)).toEqual({ ...answers, cv: { name, data: 'JVBERi0=' } });
  });

  it('carries the file as standard base64 when built on the page', async () => {
    const bytes = Uint8Array.from({ length: 300 }, (_, i) => (i * 7) & 255);
    const file = new File([bytes], 'cv.pdf', { type: 'application/pdf' });
    const sent = await read(await application_body({ about: 'a', experience: 'b' }, file));
    const cv = sent.cv as { name: string; data: string };
    expect(cv.name).toBe('cv.pdf');
    expect(Uint8Array.from(atob(cv.data), (c) => c.charCodeAt(0))).toEqual(bytes);
  });

  it.each([0, 1, 2, 3, 4, 5, 300])('encodes %i bytes as standard base64', (length) => {
    const bytes = Uint8Array.from({ length }, (_, i) => (i * 91 + 200) & 255);
    const text = new TextDecoder().decode(base64_bytes(bytes));
    expect(text).toBe(btoa(String.fromCharCode(...bytes)));
  });
});
