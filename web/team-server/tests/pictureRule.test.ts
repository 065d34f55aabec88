import { describe, expect, it } from 'vitest';
import { safe_picture } from '../pictureRule';

describe('safe_picture', () => {
  it.each([
    ['data:image/jpeg;base64,AAAA', true],
    ['DATA:IMAGE/png;base64,AAAA', true],
    ['blob:http://127.0.0.1:5173/1b2c', true],
    ['https://cdn.example.com/a.png', true],
    ['http://127.0.0.1:8420/api/files/a', true],
    ['http://127.0.0.1:84201/api/files/a', false],
    ['http://example.com/a.png', false],
    ['data:text/html;base64,AAAA', false],
    ['javascript:alert(1)', false],
    ['/api/files/a', false],
    ['', false],
  ])('%s → %s', (src, shown) => {
    expect(safe_picture(src)).toBe(shown ? src : null);
  });

  it('treats a missing picture as none', () => {
    expect(safe_picture(null)).toBeNull();
    expect(safe_picture(undefined)).toBeNull();
  });
});
