// @vitest-environment jsdom
// One person has one colour on every screen that draws their initials.
import { cleanup, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, expect, it } from 'vitest';
import type { Person } from '../../board/types';
import { Avatar as PeopleCellAvatar } from '../../registry/valueCells';
import { serverReply } from '../../tests/replies';
import { Avatar, avatarColor } from '../../ui/Avatar';
import { DockToasts } from '../chatdock/DockToasts';
import { toast_for } from '../chatdock/toasts';
import { normalise_message } from '../../team-server/chat/normalise';
import { Avatar as MenuAvatar } from '../usermenu/UserMenu';
import { PersonTile } from '../workspace/PersonTile';

afterEach(() => cleanup());

// A teammate as the team server lists them on a board: no colour of their own.
const raw = serverReply('board').people.find((p: Person) => p.name === 'Owner User') as Person;
const { id, name, email } = raw;

const message = normalise_message({
  id: 'm1',
  seq: 1,
  channel_id: 'd1',
  author_id: id,
  author_name: name,
  body: 'hello',
  created_at: 1,
})!;
const toasts = { current: () => [toast_for(message, 'someone-else')!], subscribe: () => () => {} };

it.each<[string, ReactElement, string]>([
  ['a chat avatar', <Avatar name={name} id={id} />, '.ui-avatar-initials'],
  ['the account menu', <MenuAvatar user={{ id, name, email } as never} size="sm" />, '.um-avatar'],
  ['a workspace member tile', <PersonTile id={id} name={name} />, '.ws-tile'],
  ['a people cell', <PeopleCellAvatar person={{ ...raw, color: '' }} />, '.vx-avatar'],
  [
    'a chat toast',
    <DockToasts
      toasts={toasts as never}
      place={{ left: 0, top: 0, width: 300, height: 300, fromEnd: false }}
      onOpen={() => {}}
    />,
    '.ui-avatar-initials',
  ],
])('%s draws the person in their one colour', (_, element, selector) => {
  const { container } = render(element);
  const drawn = container.querySelector(selector) as HTMLElement;
  const probe = document.createElement('span');
  probe.style.background = avatarColor(name, id);
  expect(drawn.style.background).toBe(probe.style.background);
});
