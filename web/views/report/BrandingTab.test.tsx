// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { BRANDING_KEY, DEFAULT_BRANDING, readBranding } from './branding';
import { BrandingTab } from './BrandingTab';

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('report branding tab', () => {
  it('stores each change at once and resets to the defaults', () => {
    localStorage.setItem(BRANDING_KEY, JSON.stringify({ accent: 'not a colour', footer: 'Old' }));
    render(<BrandingTab />);
    expect((screen.getByLabelText('Accent colour') as HTMLInputElement).value).toBe('#3b6ef3');
    fireEvent.change(screen.getByLabelText('Company name'), { target: { value: 'Acme' } });
    fireEvent.change(screen.getByLabelText('Accent colour'), { target: { value: '#aa3355' } });
    expect(readBranding()).toMatchObject({ company: 'Acme', accent: '#AA3355', footer: 'Old' });
    expect(screen.getByText('Saved automatically')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Reset to defaults' }));
    expect(readBranding()).toEqual(DEFAULT_BRANDING);
    expect(screen.getByText('Report branding reset.')).toBeTruthy();
    expect((screen.getByLabelText('Company name') as HTMLInputElement).value).toBe('');
  });

  it('refuses a file that is not an image and keeps the old logo', async () => {
    const logo = 'data:image/png;base64,AAAA';
    localStorage.setItem(BRANDING_KEY, JSON.stringify({ logo }));
    render(<BrandingTab />);
    const file = new File(['hello'], 'notes.txt', { type: 'text/plain' });
    fireEvent.change(screen.getByLabelText('Report logo'), { target: { files: [file] } });
    await waitFor(() => screen.getByText('Choose an image file (PNG, JPG or SVG).'));
    expect(readBranding().logo).toBe(logo);

    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(readBranding().logo).toBe('');
  });
});
