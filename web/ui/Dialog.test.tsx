// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DialogHost, choice, confirm, newproj, notice, prompt, useDialogQueue } from './Dialog';

const browserAlert = window.alert;

beforeEach(() => {
  useDialogQueue.setState({ queue: [] });
  render(<DialogHost />);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const key = (k: string) => act(() => void fireEvent.keyDown(window, { key: k }));
const settle = () => act(async () => {});

describe('dialog queue', () => {
  it('shows one request at a time, in order, each with its own answer', async () => {
    let a: Promise<boolean> = Promise.resolve(false);
    let b: Promise<boolean> = Promise.resolve(false);
    act(() => {
      a = confirm('First?');
      b = confirm('Second?');
    });
    expect(screen.getByText('First?')).toBeTruthy();
    expect(screen.queryByText('Second?')).toBeNull();

    fireEvent.click(screen.getByText('Confirm'));
    await expect(a).resolves.toBe(true);
    expect(screen.getByText('Second?')).toBeTruthy();

    fireEvent.click(screen.getByText('Cancel'));
    await expect(b).resolves.toBe(false);
    expect(useDialogQueue.getState().queue).toEqual([]);
  });

  it.each([
    ['notice', () => notice('N'), true],
    ['confirm', () => confirm('C'), false],
    ['prompt', () => prompt('P', 'x'), null],
    ['choice', () => choice('Pick', [{ id: 'a', name: 'A' }]), null],
    ['newproj', () => newproj({}), null],
  ] as const)('Escape answers a %s with its cancel value', async (_k, ask, cancelled) => {
    let p: Promise<unknown> = Promise.resolve();
    act(() => {
      p = ask();
    });
    key('Escape');
    await expect(p).resolves.toBe(cancelled);
  });

  it('a click on the dimmed background cancels, a click inside does not', async () => {
    let p: Promise<boolean> = Promise.resolve(true);
    act(() => {
      p = confirm('Sure?', { body: 'Really.' });
    });
    fireEvent.mouseDown(screen.getByText('Really.'));
    expect(useDialogQueue.getState().queue).toHaveLength(1);
    fireEvent.mouseDown(document.querySelector('.dlg-backdrop')!);
    await expect(p).resolves.toBe(false);
  });

  it('Enter on a prompt answers the trimmed text, and does nothing while it is blank', async () => {
    let p: Promise<string | null> = Promise.resolve(null);
    act(() => {
      p = prompt('Name', '   ');
    });
    const input = screen.getByRole('textbox') as HTMLInputElement;
    expect((screen.getByText('Save') as HTMLButtonElement).disabled).toBe(true);
    key('Enter');
    expect(useDialogQueue.getState().queue).toHaveLength(1);

    fireEvent.change(input, { target: { value: '  Roadmap  ' } });
    key('Enter');
    await expect(p).resolves.toBe('Roadmap');
  });

  it('Enter on a confirm or a notice answers true', async () => {
    let c: Promise<boolean> = Promise.resolve(false);
    let n: Promise<true> = Promise.resolve(true);
    act(() => {
      c = confirm('Go?');
      n = notice('Done');
    });
    key('Enter');
    await expect(c).resolves.toBe(true);
    key('Enter');
    await expect(n).resolves.toBe(true);
  });

  it('a secret prompt masks its text; a danger confirm is an alert dialog', async () => {
    act(() => void prompt('Password', '', { secret: true, label: 'Password' }));
    const field = document.querySelector('input')!;
    expect(field.type).toBe('password');
    expect(field.getAttribute('spellcheck')).toBe('false');
    key('Escape');
    await settle();
    act(() => void confirm('Delete?', { danger: true, confirmText: 'Delete group' }));
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    expect(screen.getByText('Delete group').className).toContain('btn-danger');
    expect(screen.getByText('!')).toBeTruthy();
  });

  it('a notice has no Cancel button; a choice answers the clicked id', async () => {
    act(() => void notice('Saved', { tone: 'ok' }));
    expect(screen.queryByText('Cancel')).toBeNull();
    expect(document.querySelector('.dlg-icon-ok svg')).toBeTruthy();
    key('Escape');
    await settle();
    let p: Promise<string | null> = Promise.resolve(null);
    act(() => {
      p = choice('Template', [
        { id: 'blank', name: 'Blank' },
        { id: 'crm', name: 'CRM', blurb: 'Leads' },
      ]);
    });
    fireEvent.click(screen.getByText('CRM'));
    await expect(p).resolves.toBe('crm');
  });
});

describe('alert while the host is mounted', () => {
  it('shows a notice with the first line as title and the rest as body', async () => {
    act(() => window.alert('Import failed\n\nThe file is not a project.'));
    expect(screen.getByText('Import failed')).toBeTruthy();
    expect(screen.getByText('The file is not a project.')).toBeTruthy();
    key('Escape');
    await settle();
    act(() => window.alert('Just a title'));
    expect(screen.getByText('Just a title')).toBeTruthy();
    expect(document.querySelector('.dlg-body')).toBeNull();
  });

  it('gives the browser its own alert back when the host unmounts', () => {
    expect(window.alert).not.toBe(browserAlert);
    cleanup();
    expect(window.alert).toBe(browserAlert);
  });
});

describe('new project form', () => {
  const templates = [
    { id: 'plain', name: 'Plain list' },
    { id: 'trk', name: 'Issue Tracker', blurb: 'Bugs and fixes' },
  ];

  it('preselects the tracker template and keeps the dialog open for a blank name', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2025, 2, 9, 10));
    let p: Promise<unknown> = Promise.resolve();
    act(() => {
      p = newproj({
        templates,
        folders: [{ id: 'f1', name: 'Clients' }],
        folder: 'f1',
        space: 'Ops',
        value: '  ',
      });
    });
    expect(screen.getByText('Issue Tracker').closest('button')!.className).toContain('selected');
    const name = screen.getByPlaceholderText('e.g. Office refurbishment');
    fireEvent.click(screen.getByText('Create project'));
    expect(useDialogQueue.getState().queue).toHaveLength(1);
    expect(name.getAttribute('aria-invalid')).toBe('true');

    fireEvent.change(name, { target: { value: ' Office move ' } });
    fireEvent.change(screen.getByPlaceholderText('One line about the project (optional)'), {
      target: { value: ' Level 3 ' },
    });
    fireEvent.keyDown(name, { key: 'Enter' });
    const got = (await p) as Record<string, unknown>;
    expect(got).toMatchObject({
      name: 'Office move',
      description: 'Level 3',
      template: 'trk',
      folder: 'f1',
      start: '2025-03-09',
    });
    expect(got.color).toMatch(/^#[0-9a-f]{6}$/);
    expect(got).not.toHaveProperty('visibility');
  });

  it('offers the visibility choice only when asked, private by default', async () => {
    let p: Promise<unknown> = Promise.resolve();
    act(() => {
      p = newproj({ visibility: true });
    });
    expect(screen.getByText('Who can see it')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('e.g. Office refurbishment'), {
      target: { value: 'P' },
    });
    fireEvent.click(screen.getByText('Create project'));
    await expect(p).resolves.toMatchObject({
      template: 'blank',
      folder: '',
      visibility: 'private',
    });
  });
});
