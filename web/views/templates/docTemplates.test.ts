// @vitest-environment jsdom
import { beforeEach, expect, it, vi } from 'vitest';
import { api } from '../../ipc/ipc';
import {
  deleteDocTemplate,
  OLD_DOC_TEMPLATES_KEY,
  refreshTemplateStore,
  saveDocTemplate,
  templateStore,
} from './store';

// The company's document templates exist only while signed in.
vi.mock('../../team-server/serverTransport', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../team-server/serverTransport')>()),
  is_signed_in: () => true,
}));

beforeEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
  vi.spyOn(api, 'templateOverview').mockResolvedValue({ hidden_builtins: [] });
});

it('sends older local document templates once, keeping only those the server refused', async () => {
  const a = { name: 'A', sections: [] };
  const b = { name: 'B', sections: [] };
  localStorage.setItem(OLD_DOC_TEMPLATES_KEY, JSON.stringify([a, { sections: [] }, b, 'junk']));
  const save = vi.spyOn(api, 'docTemplateSave').mockImplementation(async (t) => {
    if ((t as { name: string }).name === 'B') throw new Error('offline');
    return null;
  });
  const list = vi.spyOn(api, 'docTemplatesList').mockResolvedValue({ templates: [a] });
  await refreshTemplateStore();
  expect(save.mock.calls).toEqual([
    [a, 'personal'],
    [b, 'personal'],
  ]);
  expect(JSON.parse(localStorage.getItem(OLD_DOC_TEMPLATES_KEY)!)).toEqual([b]);
  expect(templateStore.docs).toEqual([a]);

  // Once loaded, later refreshes leave the key alone.
  await refreshTemplateStore();
  expect(save).toHaveBeenCalledTimes(2);
  expect(list).toHaveBeenCalledTimes(2);
});

it('refreshes the store after saving or deleting a document template', async () => {
  const save = vi.spyOn(api, 'docTemplateSave').mockResolvedValue({ id: 'custom:1' });
  const remove = vi.spyOn(api, 'docTemplateDelete').mockResolvedValue(null);
  const list = vi
    .spyOn(api, 'docTemplatesList')
    .mockResolvedValueOnce({ templates: [{ id: 'custom:1', name: 'Pack' }] })
    .mockResolvedValueOnce({ templates: [] });
  expect(await saveDocTemplate({ id: 'custom:1' }, 'company')).toEqual({ id: 'custom:1' });
  expect(save).toHaveBeenCalledWith({ id: 'custom:1' }, 'company');
  expect(templateStore.docs).toHaveLength(1);
  await deleteDocTemplate('custom:1');
  expect(remove).toHaveBeenCalledWith('custom:1');
  expect(templateStore.docs).toEqual([]);
  expect(list).toHaveBeenCalledTimes(2);
});

it('lets a refused save reach the caller', async () => {
  vi.spyOn(api, 'docTemplateSave').mockRejectedValue('Command doc_template_save not found');
  await expect(saveDocTemplate({}, 'personal')).rejects.toBe('Command doc_template_save not found');
});
