// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { api } from '../../../ipc/ipc';
import {
  install_fake_event_source,
  settle,
  type FakeEventSource,
} from '../../../team-server/tests/fakeEventSource';
import { followProgrammeEvents, useProgrammes } from './store';

let ES: typeof FakeEventSource;

beforeEach(() => {
  vi.useFakeTimers();
  ES = install_fake_event_source();
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.url', 'http://127.0.0.1:8420');
  useProgrammes.setState({ list: [], loaded: false });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
});

it('every shown programme list reloads once after another user changes the programmes', async () => {
  const list = vi
    .spyOn(api, 'programmesList')
    .mockResolvedValue([{ id: 'p1', name: 'North', board_ids: [], archived: 0 }]);
  // The home card and the Programmes page follow together over one stream.
  const stopCard = followProgrammeEvents();
  const stopPage = followProgrammeEvents();
  await settle();
  expect(ES.all).toHaveLength(1);
  ES.latest().emit({ type: 'programmes' }, 'programmes');
  ES.latest().emit({ type: 'templates' }, 'templates');
  await vi.advanceTimersByTimeAsync(299);
  expect(list).not.toHaveBeenCalled();
  await vi.advanceTimersByTimeAsync(1);
  expect(list).toHaveBeenCalledTimes(1);
  expect(useProgrammes.getState().list.map((p) => p.name)).toEqual(['North']);

  stopCard();
  expect(ES.latest().closed).toBe(false);
  stopPage();
  expect(ES.latest().closed).toBe(true);
});

it('follows nothing while working locally', () => {
  localStorage.removeItem('velora.server.token');
  followProgrammeEvents()();
  expect(ES.all).toHaveLength(0);
});
