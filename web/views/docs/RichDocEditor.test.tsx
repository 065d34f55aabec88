// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { RichDocEditor } from './RichDocEditor';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const doc = {
  id: 'r1',
  title: 'Kick-off',
  body: '<p onclick="x()">Agreed <b>the</b> budget<script>steal()</script></p><img src=x>',
  updated: 1,
  by: 'Ann',
};

function setup() {
  const onSave = vi.fn(async () => {});
  const onBack = vi.fn();
  render(
    <RichDocEditor doc={doc} projectName="Alpha" items={[]} onSave={onSave} onBack={onBack} />,
  );
  return { onSave, onBack, area: screen.getByRole('textbox', { name: 'Document body' }) };
}

it('shows the stored body only as the allow-list leaves it', () => {
  const { area } = setup();
  expect(area.innerHTML).toBe('<p>Agreed <b>the</b> budgetsteal()</p>');
  expect(screen.getByText('3 words')).toBeTruthy();
});

it('saves the cleaned body 600 ms after the last edit, and at once when going back', async () => {
  vi.useFakeTimers();
  const { onSave, onBack, area } = setup();
  area.innerHTML = '<p style="position:fixed;color:red">New <a href="javascript:x()">text</a></p>';
  fireEvent.input(area);
  expect(screen.getByText('Saving…')).toBeTruthy();
  await act(async () => void vi.advanceTimersByTime(599));
  expect(onSave).not.toHaveBeenCalled();
  await act(async () => void vi.advanceTimersByTime(1));
  expect(onSave).toHaveBeenCalledWith('Kick-off', '<p style="color:red">New <a>text</a></p>');
  expect(screen.getByText('Saved')).toBeTruthy();

  fireEvent.change(screen.getByLabelText('Title'), { target: { value: 'Kick-off v2' } });
  await act(async () => fireEvent.click(screen.getByRole('button', { name: '‹ Alpha · Docs' })));
  expect(onSave).toHaveBeenLastCalledWith(
    'Kick-off v2',
    '<p style="color:red">New <a>text</a></p>',
  );
  expect(onBack).toHaveBeenCalled();
});
