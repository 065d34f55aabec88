// @vitest-environment jsdom
// What the shared document's setup promises: a test starts as if the document were new, whatever
// the one before it left behind.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it, vi } from 'vitest';

function selectIsHeard() {
  const onSelect = vi.fn();
  render(<textarea aria-label="Text" defaultValue="some words" onSelect={onSelect} />);
  const field = screen.getByLabelText('Text') as HTMLTextAreaElement;
  field.focus();
  field.setSelectionRange(2, 2);
  fireEvent.select(field);
  expect(onSelect).toHaveBeenCalledTimes(1);
}

// A mouse button one test pressed and never let go must not silence the select events of the
// next, wherever the press was.
describe.each([
  [
    'in a rendered root',
    () => {
      render(<button type="button">Hold</button>);
      fireEvent.mouseDown(screen.getByRole('button', { name: 'Hold' }));
    },
  ],
  [
    'in a root already gone from the document',
    () => {
      const box = document.createElement('div');
      document.body.append(box);
      const root = createRoot(box);
      act(() => root.render(<button type="button">Hold</button>));
      fireEvent.mouseDown(box.querySelector('button')!);
      act(() => root.unmount());
      box.remove();
    },
  ],
])('a press %s', (_where, press) => {
  it('is left held', press);
  it('and the next test still hears select events', selectIsHeard);
});
