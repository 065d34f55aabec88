import { describe, expect, it } from 'vitest';
import { when } from './DevicesTab';

describe('a time as the pages show it', () => {
  it.each([0, 1_700_000_000_000, 1_797_321_381_081, Date.UTC(2024, 1, 29, 23, 59, 59)])(
    '%d reads as the British locale writes it',
    (ms) => {
      expect(when(ms)).toBe(new Date(ms).toLocaleString('en-GB'));
    },
  );
  it.each([null, Number.NaN])('%s reads as a dash', (ms) => {
    expect(when(ms)).toBe('—');
  });
});
