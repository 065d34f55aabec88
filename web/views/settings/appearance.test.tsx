// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { APPEARANCE_NOTE, ThemeGrid } from './SettingsPage';

describe('appearance', () => {
  it('the note counts the themes the grid offers', () => {
    render(<ThemeGrid />);
    const offered = screen.getAllByRole('radio').length;
    expect(offered).toBeGreaterThan(1);
    expect(APPEARANCE_NOTE.startsWith(`${offered} themes.`)).toBe(true);
  });
});
