import { describe, expect, it } from 'vitest';
import { csv_cell, csv_file_name, csv_text, file_time } from './csvExport';

describe('csv export', () => {
  it.each([
    ['=1+1', `"'=1+1"`],
    ['+44 20', `"'+44 20"`],
    ['-3', `"'-3"`],
    ['@SUM(A1)', `"'@SUM(A1)"`],
    ['\tx', `"'\tx"`],
    ['\rx', `"'\rx"`],
    ['say "hi"', '"say ""hi"""'],
    ['a=b', '"a=b"'],
    [null, '""'],
    [undefined, '""'],
    [42, '"42"'],
    [-1, `"'-1"`],
  ])('writes %j as %s', (value, cell) => {
    expect(csv_cell(value)).toBe(cell);
  });

  it('starts with a byte-order mark and ends rows with CR LF', () => {
    expect(
      csv_text([
        ['Name', 'Role'],
        ['Ann', '=1+1'],
      ]),
    ).toBe('\uFEFF"Name","Role"\r\n"Ann","\'=1+1"');
  });

  it('names the file after the UTC date', () => {
    expect(csv_file_name('activity-log', new Date(Date.UTC(2024, 4, 1, 23, 30)))).toBe(
      'activity-log-2024-05-01.csv',
    );
  });

  it('writes local times two digits each, and nothing for a missing one', () => {
    const local = new Date(2024, 4, 1, 9, 5).getTime();
    expect(file_time(local)).toBe('2024-05-01 09:05');
    expect(file_time(local / 1000)).toBe('2024-05-01 09:05');
    expect(file_time(null)).toBe('');
    expect(file_time(Number.NaN)).toBe('');
  });
});
