import { afterEach, describe, expect, it, vi } from 'vitest';
import { FUNCTION_CATALOGUE } from '../formula/catalogue';
import { checkFormula, evaluateFormulaText, formatFormulaValue } from '../formula/engine';
import { FUNCTIONS } from '../formula/functions';
import { TOO_DEEP } from '../formula/parser';
import { toDate } from '../formula/values';

describe('checkFormula', () => {
  it.each([
    ['{Budget} * {Hours}', { ok: true, refs: ['Budget', 'Hours'] }],
    ['=IF({ Done }, name, 0)', { ok: true, refs: ['Done'] }],
    ['{A} +', { ok: false, error: 'Unexpected end of formula', refs: ['A'] }],
    ['{A} + {B', { ok: false, error: 'Unclosed { in column reference', refs: ['A'] }],
  ])('%s', (src, expected) => {
    expect(checkFormula(src)).toEqual(expected);
  });

  it('accepts unknown names, which only evaluation rejects', () => {
    expect(checkFormula('{Nope} + NOPE(1)').ok).toBe(true);
  });
});

describe('a formula evaluated again', () => {
  it("uses each call's own values and keeps reporting a syntax error", () => {
    const src = '{Budget} * 2';
    expect(evaluateFormulaText(src, { budget: 3 }).value).toBe(6);
    expect(evaluateFormulaText(src, { budget: 5 }).value).toBe(10);
    expect(evaluateFormulaText(src, {}).error).toMatch(/Unknown column "Budget"/);
    const broken = evaluateFormulaText('SUM(1,', {});
    expect(broken.error).toBeTruthy();
    expect(evaluateFormulaText('SUM(1,', {})).toEqual(broken);
  });
});

describe('nesting limits', () => {
  it.each([
    ['parentheses', '('.repeat(5000) + '1' + ')'.repeat(5000)],
    ['calls', 'ABS('.repeat(5000) + '1' + ')'.repeat(5000)],
    ['signs', '-'.repeat(20000) + '1'],
    ['a long chain', Array(50000).fill('1').join('+')],
  ])('%s deeper than the limit give an error value', (_name, src) => {
    expect(evaluateFormulaText(src)).toEqual({ value: null, error: TOO_DEEP });
  });

  it('moderate nesting still evaluates', () => {
    expect(evaluateFormulaText('('.repeat(50) + '1' + ')'.repeat(50))).toEqual({ value: 1 });
    expect(evaluateFormulaText(Array(300).fill('1').join('+'))).toEqual({ value: 300 });
  });
});

describe('functions that would grow with an argument stay bounded', () => {
  it.each([
    ['WORKDAY far ahead', "YEAR(WORKDAY('2024-01-01', 2000000))", 9690],
    ['WORKDAY far back', "YEAR(WORKDAY('2024-01-01', -2000000))", -5643],
    ['NETWORKDAYS over millennia', "NETWORKDAYS('0001-01-01', '9999-12-31')", 2_608_615],
    ['PADLEFT to a huge width', 'LEN(PADLEFT("x", 1e12, "ab"))', 500],
    ['PADRIGHT to a huge width', 'LEN(PADRIGHT("x", 1e12))', 500],
    ['REPT a huge number of times', 'LEN(REPT("xy", 1e12))', 1000],
    ['COMBIN of huge numbers', 'IFERROR(COMBIN(1e15, 4e14), "big")', 'big'],
    ['FACT of a huge number', 'IFERROR(FACT(1e15), "big")', 'big'],
  ])('%s', (_name, src, expected) => {
    expect(evaluateFormulaText(src)).toEqual({ value: expected });
  });

  it('refuses patterns that backtrack without end', () => {
    const evil = `REGEXMATCH(REPT("a", 40) & "!", "^(a+)+$")`;
    expect(evaluateFormulaText(evil).error).toMatch(/too complex/);
    expect(evaluateFormulaText(`REGEXMATCH("ab", "(a|b)+")`)).toEqual({ value: true });
    expect(evaluateFormulaText(`REGEXEXTRACT("x-12", "([a-z])-(\\d+)?")`)).toEqual({
      value: 'x',
    });
  });

  it('refuses texts that grow past the cap by nesting', () => {
    for (const src of [
      'REPT(REPT(REPT("ab", 500), 500), 500)',
      'SUBSTITUTE(REPT("a", 500), "a", REPT("b", 500))',
      'REGEXREPLACE(REPT("a", 900), "a", REPT("b", 500))',
    ]) {
      expect(evaluateFormulaText(src)).toEqual({ value: null, error: 'Text result is too long' });
    }
  });

  it('expands $-references in replacements as the platform does', () => {
    const cases: [string, string, string][] = [
      ['a1b2', '(\\d)', '[$1$$]'],
      ['John Smith', '(?<f>\\w+) (?<l>\\w+)', '$<l>, $<f>'],
      ['abc', 'b', "<$`|$&|$'>"],
      ['abc', 'b', '$2$0$'],
    ];
    for (const [s, p, r] of cases) {
      const src = `REGEXREPLACE("${s}", "${p}", "${r}")`;
      expect(evaluateFormulaText(src)).toEqual({ value: s.replace(new RegExp(p, 'gu'), r) });
    }
  });
});

describe('dates', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ['14-09-2026', '14/09/2026'],
    ['01-02-2026', '01/02/2026'],
    ['1/2/2026', '01/02/2026'],
    ['2026-02-01', '01/02/2026'],
    ['2026-02-01T15:00', '01/02/2026'],
  ])('reads %s day first', (text, shown) => {
    expect(formatFormulaValue(toDate(text))).toBe(shown);
  });

  it.each(['31-02-2026', '2026-13-01', ''])('gives no date for %j', (text) => {
    expect(toDate(text)).toBeNull();
  });

  it('counts days from a date cell in the user format', () => {
    const vars = { due: '14-09-2026', start: new Date(2026, 8, 1) };
    expect(evaluateFormulaText('DAYS({Due}, {Start})', vars)).toEqual({ value: 13 });
    expect(formatFormulaValue(evaluateFormulaText('{Start} + 7', vars).value)).toBe('08/09/2026');
    expect(evaluateFormulaText('{Start} - DATE(2026, 8, 25)', vars)).toEqual({ value: 7 });
  });

  it('TODAY is local midnight and NOW the current time', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2024, 4, 17, 15, 30));
    expect(evaluateFormulaText('TODAY()').value).toEqual(new Date(2024, 4, 17));
    expect(evaluateFormulaText('HOUR(NOW())')).toEqual({ value: 15 });
    expect(evaluateFormulaText("AGE('2000-05-18')")).toEqual({ value: 23 });
    expect(evaluateFormulaText('ISLEAPYEAR()')).toEqual({ value: true });
  });
});

describe('formatFormulaValue', () => {
  it.each([
    [null, undefined, '—'],
    [Number.NaN, undefined, '—'],
    [1 / 3, undefined, '0.33'],
    [1234567.891, 'currency', '£1,234,567.89'],
    [-0.0000001, 'currency', '£0.00'],
    [33.333, 'percent', '33.3%'],
    [true, undefined, 'Yes'],
    [['a', 'b'], undefined, 'a,b'],
  ])('%j with %s shows %s', (v, format, shown) => {
    expect(formatFormulaValue(v, format)).toBe(shown);
  });
});

describe('FUNCTION_CATALOGUE', () => {
  it('lists exactly the library, in ten groups', () => {
    const names = FUNCTION_CATALOGUE.map((e) => e.name);
    expect(names).toHaveLength(203);
    expect(new Set(names).size).toBe(203);
    expect([...names].sort()).toEqual(Object.keys(FUNCTIONS).sort());
    expect(new Set(FUNCTION_CATALOGUE.map((e) => e.group)).size).toBe(10);
  });

  it('keeps the quoted texts', () => {
    const byName = new Map(FUNCTION_CATALOGUE.map((e) => [e.name, e]));
    expect(byName.get('IF')).toMatchObject({
      sig: 'IF(test, then, else)',
      help: 'Branch on a condition.',
    });
    expect(byName.get('DIVIDE')?.help).toBe('Divide a by b. Errors if b is zero.');
    expect(byName.get('TRUE')?.sig).toBe('TRUE()');
  });

  it('does not resolve names inherited from Object', () => {
    expect(evaluateFormulaText('CONSTRUCTOR(1)').error).toBe('Unknown function CONSTRUCTOR');
    expect(evaluateFormulaText('{constructor}').error).toMatch(/^Unknown column "constructor"/);
  });
});
