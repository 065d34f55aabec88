// A view whose module the warm-up already loaded draws on its first render, without suspending.
import { Suspense, createElement } from 'react';
import { renderToString } from 'react-dom/server';
import { describe, expect, it, vi } from 'vitest';
import { PRELOAD, VIEWS } from './router';

vi.mock('../views/audit/AuditView', () => ({
  AuditView: () => createElement('p', null, 'audit log'),
}));
vi.mock('../views/scrum/ScrumView', () => ({
  ScrumView: () => createElement('p', null, 'sprints'),
}));
vi.mock('../views/workspace/WorkspacePage', () => ({
  WorkspacePage: () => createElement('p', null, 'Workspace'),
}));

const draw = (key: string) =>
  renderToString(createElement(Suspense, { fallback: 'Loading view…' }, createElement(VIEWS[key])));

describe('view modules', () => {
  it('draws a warmed-up view at once, and one not yet loaded after its module arrives', async () => {
    await Promise.all(PRELOAD.map((load) => load().catch(() => null)));
    expect(draw('audit')).toContain('audit log');
    expect(draw('scrum')).toContain('sprints');
    expect(draw('space')).toContain('Loading view…');
    // Its module arrives through the test runner's own loader, in however many turns it takes.
    await vi.waitFor(() => expect(draw('space')).toContain('Workspace'));
  });
});
