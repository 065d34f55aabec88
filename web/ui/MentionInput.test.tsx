// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MentionInput, type MentionPerson } from './MentionInput';

afterEach(cleanup);

const PEOPLE: MentionPerson[] = [
  { id: 'me', name: 'Mia Me', email: 'mia@x.test' },
  { id: 'bruno', name: 'Bruno Rossi', email: 'bruno@x.test' },
  { id: 'bea', name: 'Bea Brown', email: 'bea@x.test' },
];

function Harness(props: { submitOn: 'enter' | 'mod-enter'; onSubmit: () => void }) {
  const [text, setText] = useState('');
  return (
    <MentionInput
      value={text}
      onChange={setText}
      people={PEOPLE}
      me="me"
      onPick={() => undefined}
      label="Message"
      {...props}
    />
  );
}

function setup(submitOn: 'enter' | 'mod-enter') {
  const onSubmit = vi.fn();
  render(<Harness submitOn={submitOn} onSubmit={onSubmit} />);
  const field = screen.getByLabelText('Message') as HTMLTextAreaElement;
  field.focus();
  const type = (value: string) => fireEvent.change(field, { target: { value } });
  const offered = () =>
    screen.queryAllByRole('option').map((o) => o.querySelector('.mention-name')?.textContent);
  return { field, type, offered, onSubmit };
}

describe('mention offers in a text field', () => {
  it.each([
    ['Enter', 'enter', {}],
    ['Tab', 'enter', {}],
    ['Enter', 'mod-enter', {}],
  ] as const)(
    '%s picks the offered person (%s sends); nothing is sent or broken onto a new line',
    (key, submitOn, mods) => {
      const { field, type, offered, onSubmit } = setup(submitOn);
      type('Ask @Br');
      expect(offered()).toEqual(['Bruno Rossi', 'Bea Brown']);
      fireEvent.keyDown(field, { key: 'ArrowDown', ...mods });
      const notPrevented = fireEvent.keyDown(field, { key, ...mods });
      expect(notPrevented).toBe(false);
      expect(onSubmit).not.toHaveBeenCalled();
      expect(field.value).toBe('Ask @Bea Brown ');
      expect(document.activeElement).toBe(field);
      expect(field.selectionStart).toBe('Ask @Bea Brown '.length);
      expect(offered()).toEqual([]);
    },
  );

  it('a pick by mouse keeps the focus in the field, with the caret after the name', () => {
    const { field, type } = setup('enter');
    type('Ask @bru about it');
    field.setSelectionRange(8, 8);
    fireEvent.select(field);
    const option = screen.getByRole('button', { name: /Bruno Rossi/ });
    // A press that does not move the focus away from the text.
    expect(fireEvent.mouseDown(option)).toBe(false);
    fireEvent.click(option);
    expect(field.value).toBe('Ask @Bruno Rossi  about it');
    expect(document.activeElement).toBe(field);
    expect(field.selectionStart).toBe('Ask @Bruno Rossi '.length);
  });

  it('Escape puts the offers away; then Enter sends, or in comments Ctrl+Enter does', () => {
    const chat = setup('enter');
    chat.type('@Br');
    fireEvent.keyDown(chat.field, { key: 'Escape' });
    expect(chat.offered()).toEqual([]);
    fireEvent.keyDown(chat.field, { key: 'Enter' });
    expect(chat.onSubmit).toHaveBeenCalledTimes(1);
    cleanup();

    const comments = setup('mod-enter');
    comments.type('no one here');
    fireEvent.keyDown(comments.field, { key: 'Enter' });
    expect(comments.onSubmit).not.toHaveBeenCalled();
    fireEvent.keyDown(comments.field, { key: 'Enter', ctrlKey: true });
    expect(comments.onSubmit).toHaveBeenCalledTimes(1);
  });

  it('offers nobody for an "@" inside a word, nor the user', () => {
    const { type, offered } = setup('enter');
    type('mail bruno@x');
    expect(offered()).toEqual([]);
    type('@Mia');
    expect(offered()).toEqual([]);
  });
});
