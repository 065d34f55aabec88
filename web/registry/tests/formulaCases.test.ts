import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { evaluateFormulaText, formatFormulaValue } from '../formula/engine';

interface FormulaCase {
  formula: string;
  vars?: Record<string, string | number | boolean | null>;
  format?: string;
  value?: unknown;
  shown?: string;
  error?: string;
  /** The backend engine's answer where it differs by design; its own tests read it. */
  backend?: unknown;
}

const table = JSON.parse(
  readFileSync(new URL('../../../tests/data/formula_cases.json', import.meta.url), 'utf8'),
) as { cases: FormulaCase[] };

function close(actual: unknown, expected: unknown): boolean {
  if (typeof actual === 'number' && typeof expected === 'number') {
    return Math.abs(actual - expected) <= 1e-9 * Math.max(1, Math.abs(expected));
  }
  return JSON.stringify(actual) === JSON.stringify(expected);
}

describe('shared formula cases', () => {
  it('has a sizeable table', () => {
    expect(table.cases.length).toBeGreaterThan(100);
  });

  it.each(table.cases.map((c) => [c.formula, c] as const))('%s', (_name, c) => {
    const result = evaluateFormulaText(c.formula, c.vars ?? {});
    if (c.error !== undefined) {
      expect(result).toEqual({ value: null, error: c.error });
      return;
    }
    expect(result.error).toBeUndefined();
    if ('value' in c) {
      expect(close(result.value, c.value), `got ${JSON.stringify(result.value)}`).toBe(true);
    }
    if (c.shown !== undefined) expect(formatFormulaValue(result.value, c.format)).toBe(c.shown);
  });
});
