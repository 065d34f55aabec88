// @vitest-environment jsdom
// What the shared document's setup promises: a test starts as if the document were new, whatever
// the one before it left behind.
import { fireEvent, render, screen } from '@testing-library/react';
import { expect, it, vi } from 'vitest';

it('a mouse button one test pressed and never let go', () => {
  render(<button type="button">Hold</button>);
  fireEvent.mouseDown(screen.getByRole('button', { name: 'Hold' }));
});

it('does not silence the select events of the next', () => {
  const onSelect = vi.fn();
  render(<textarea aria-label="Text" defaultValue="some words" onSelect={onSelect} />);
  const field = screen.getByLabelText('Text') as HTMLTextAreaElement;
  field.focus();
  field.setSelectionRange(2, 2);
  fireEvent.select(field);
  expect(onSelect).toHaveBeenCalledTimes(1);
});
