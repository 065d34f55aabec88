// @vitest-environment jsdom
// The template manager and the new-project choices signed in, against a small fake team server
// that keeps its templates and hidden built-ins between requests.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fresh_offline_page } from '../../team-server/offline/tests/harness';
import { fake_server, raw } from '../../team-server/routing/tests/fakeServer';
import type { FakeRequest } from '../../team-server/tests/fakeFetch';
import {
  install_fake_event_source,
  type FakeEventSource,
} from '../../team-server/tests/fakeEventSource';
import { DialogHost, useDialogQueue } from '../../ui/Dialog';
import { TemplateManager } from './TemplateManager';
import {
  loadTemplateGallery,
  resetTemplateStore,
  startTemplateStore,
  templateStore,
} from './store';

vi.mock('../../team-server/reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
}));

interface Tpl {
  id: string;
  name: string;
  visibility: 'company' | 'personal';
  mine: boolean;
  can_manage: boolean;
  columns: number;
  groups: number;
  scope: string;
}

let ES: typeof FakeEventSource;
let canPublish: boolean;
let saved: Tpl[];
let hidden: Record<string, string[]>;
let docs: Record<string, unknown>[];

function team() {
  const hiddenList = (req: FakeRequest) => {
    const b = req.body as { kind: string; key: string; hidden: boolean };
    const now = hidden[b.kind].filter((k) => k !== b.key);
    hidden[b.kind] = b.hidden ? [...now, b.key].sort() : now;
    return { body: { hidden: hidden[b.kind] } };
  };
  return fake_server({
    'GET /api/templates': () => ({
      body: { templates: saved, hidden_builtins: hidden.board, can_publish: canPublish },
    }),
    'GET /api/doc-templates': () => ({
      body: { templates: docs, hidden_builtins: hidden.doc, can_publish: canPublish },
    }),
    'POST /api/template-builtins': hiddenList,
    'PATCH /api/templates/t2': (req: FakeRequest) => {
      saved = saved.map((t) =>
        t.id === 't2' ? { ...t, visibility: (req.body as Tpl).visibility } : t,
      );
      return { body: { ok: true } };
    },
    'POST /api/doc-templates': (req: FakeRequest) => {
      const b = req.body as { template: { id: string }; visibility: string };
      docs = docs.map((d) => (d.id === b.template.id ? { ...d, visibility: b.visibility } : d));
      return { body: { id: b.template.id } };
    },
  });
}

const tpl = (id: string, name: string, visibility: Tpl['visibility'], mine: boolean): Tpl => ({
  id,
  name,
  visibility,
  mine,
  can_manage: mine,
  columns: 3,
  groups: 2,
  scope: 'structure',
});

beforeEach(async () => {
  await fresh_offline_page();
  ES = install_fake_event_source();
  localStorage.setItem('velora.server.url', 'http://127.0.0.1:8420');
  resetTemplateStore();
  canPublish = true;
  saved = [
    tpl('t1', 'Site kit', 'company', true),
    tpl('t2', 'Draft plan', 'personal', true),
    tpl('t3', 'Their kit', 'company', false),
  ];
  hidden = { board: [], doc: [] };
  docs = [
    {
      id: 'd1',
      name: 'Weekly memo',
      sections: [{ title: 'A' }],
      visibility: 'personal',
      mine: true,
      can_manage: true,
    },
  ];
});

afterEach(() => {
  cleanup();
  useDialogQueue.setState({ queue: [] });
  resetTemplateStore();
  vi.unstubAllGlobals();
});

async function open() {
  render(
    <>
      <TemplateManager />
      <DialogHost />
    </>,
  );
  await screen.findByText('Site kit');
  await screen.findByText('Weekly memo');
}

const rowOf = (name: string) => screen.getByText(name).closest('.tm-row') as HTMLElement;
const sectionOf = (el: HTMLElement) => el.closest('.tm-section') as HTMLElement;
const buttons = (name: string) =>
  within(rowOf(name))
    .queryAllByRole('button')
    .map((b) => b.textContent);

describe('a publisher', () => {
  it('publishes a personal template and makes it personal again, each only on their own', async () => {
    const server = team();
    await open();
    expect(screen.getByText(/You are a company admin/)).toBeTruthy();
    expect(buttons('Site kit')).toEqual(['Make personal', 'Delete']);
    expect(buttons('Draft plan')).toEqual(['Publish to company', 'Delete']);
    expect(buttons('Their kit')).toEqual([]);
    expect(sectionOf(rowOf('Draft plan')).querySelector('h4')?.textContent).toBe(
      'My templates (only you)',
    );

    await act(async () =>
      fireEvent.click(within(rowOf('Draft plan')).getByText('Publish to company')),
    );
    await waitFor(() =>
      expect(sectionOf(rowOf('Draft plan')).querySelector('h4')?.textContent).toBe(
        'Company templates',
      ),
    );
    expect(server.sent()).toContainEqual([
      'PATCH',
      '/api/templates/t2',
      { name: null, visibility: 'company' },
    ]);
    expect(buttons('Draft plan')).toEqual(['Make personal', 'Delete']);
    await act(async () => fireEvent.click(within(rowOf('Draft plan')).getByText('Make personal')));
    await waitFor(() =>
      expect(sectionOf(rowOf('Draft plan')).querySelector('h4')?.textContent).toBe(
        'My templates (only you)',
      ),
    );
    expect(server.sent()).toContainEqual([
      'PATCH',
      '/api/templates/t2',
      { name: null, visibility: 'personal' },
    ]);

    await act(async () =>
      fireEvent.click(within(rowOf('Weekly memo')).getByText('Publish to company')),
    );
    await waitFor(() => expect(buttons('Weekly memo')).toEqual(['Make personal', 'Delete']));
    const docSave = server.sent().find((s) => s[1] === '/api/doc-templates' && s[0] === 'POST');
    expect(docSave?.[2]).toMatchObject({ template: { id: 'd1' }, visibility: 'company' });
  });

  it.each([
    [
      'project',
      'Client pipeline',
      'board',
      'crm',
      'Remove the built-in “Client pipeline” template for everyone in the company?',
    ],
    [
      'document',
      'Project Initiation Document',
      'doc',
      'pid',
      'Remove the built-in “Project Initiation Document” document template for everyone in the company?',
    ],
  ])(
    'removes a %s built-in for the company after asking, and restores it',
    async (_kind, name, kind, key, question) => {
      const server = team();
      await open();
      fireEvent.click(within(rowOf(name)).getByText('Remove'));
      const dialog = await screen.findByRole('alertdialog');
      expect(dialog.getAttribute('aria-label')).toBe(question);
      await act(async () =>
        fireEvent.click(within(dialog).getByRole('button', { name: 'Remove' })),
      );
      await waitFor(() =>
        expect(within(rowOf(name)).getByText('Removed for everyone in the company')).toBeTruthy(),
      );
      expect(server.sent()).toContainEqual([
        'POST',
        '/api/template-builtins',
        { kind, key, hidden: true },
      ]);
      expect(hidden[kind]).toEqual([key]);

      await act(async () => fireEvent.click(within(rowOf(name)).getByText('Restore')));
      await waitFor(() => expect(buttons(name)).toEqual(['Remove']));
      expect(hidden[kind]).toEqual([]);
    },
  );

  it('shows a refusal in a dialog and keeps the row as it was', async () => {
    fake_server({
      'GET /api/templates': { templates: saved, hidden_builtins: [], can_publish: true },
      'GET /api/doc-templates': { templates: docs, hidden_builtins: [], can_publish: true },
      'PATCH /api/templates/t2': raw({
        status: 403,
        body: { error: 'Only an administrator can do that.' },
      }),
    });
    await open();
    await act(async () =>
      fireEvent.click(within(rowOf('Draft plan')).getByText('Publish to company')),
    );
    expect(await screen.findByText('Only an administrator can do that.')).toBeTruthy();
    expect(buttons('Draft plan')).toEqual(['Publish to company', 'Delete']);
  });
});

it('someone who cannot publish sees no company actions and not the removed built-ins', async () => {
  canPublish = false;
  hidden = { board: ['crm', 'bugs'], doc: ['pid'] };
  team();
  await open();
  expect(screen.getByText(/Company templates are managed by your admins/)).toBeTruthy();
  for (const gone of ['Client pipeline', 'Snag list', 'Project Initiation Document']) {
    expect(screen.queryByText(gone)).toBeNull();
  }
  expect(screen.getByText('Project tracker')).toBeTruthy();
  expect(screen.queryByText('Removed for everyone in the company')).toBeNull();
  expect(screen.queryByRole('button', { name: /Remove|Restore|Publish|Make personal/ })).toBeNull();
  // Their own templates can still be deleted.
  expect(buttons('Draft plan')).toEqual(['Delete']);
  expect(buttons('Their kit')).toEqual([]);
});

it('the right to publish follows the latest answer', async () => {
  team();
  startTemplateStore();
  await waitFor(() => expect(templateStore.canPublish).toBe(true));
  canPublish = false;
  ES.latest().emit({ type: 'templates' }, 'templates');
  await waitFor(() => expect(templateStore.canPublish).toBe(false));
});

it('the manager reloads when the company stream says the templates changed', async () => {
  const server = team();
  await open();
  expect(ES.open_count()).toBe(1);
  saved = [...saved, tpl('t9', 'Fresh from a colleague', 'company', false)];
  hidden.board = ['tasks'];
  const before = server.sent().length;
  ES.latest().emit({ type: 'programmes' }, 'programmes');
  ES.latest().emit({ type: 'templates' }, 'templates');
  expect(await screen.findByText('Fresh from a colleague')).toBeTruthy();
  await waitFor(() =>
    expect(
      within(rowOf('Task list')).getByText('Removed for everyone in the company'),
    ).toBeTruthy(),
  );
  expect(server.sent().length).toBeGreaterThan(before);
});

it('the new-project choices show the company templates and leave out the removed built-ins', async () => {
  hidden.board = ['crm', 'scrum'];
  team();
  const { options } = await loadTemplateGallery();
  const ids = options.map((o) => o.id);
  expect(ids).not.toContain('crm');
  expect(ids).not.toContain('scrum');
  expect(ids).toContain('projects');
  expect(ids.filter((i) => i.startsWith('saved:'))).toEqual(['saved:t1', 'saved:t2', 'saved:t3']);
  expect(options.find((o) => o.id === 'saved:t3')?.blurb).toBe(
    'Company template — structure only, no items',
  );
  expect(options.find((o) => o.id === 'saved:t2')?.blurb).toBe(
    'Your personal template — structure only, no items',
  );
});
