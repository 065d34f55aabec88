// Window-wide keyboard rules of the shell.

export const NO_REFRESH_TOAST = 'This app updates itself - no refresh needed';

export interface KeyActions {
  toast(text: string): void;
  focusGlobalSearch(): void;
  focusBoardSearch(): void;
  openAppearance(): void;
  undo(): void;
  redo(): void;
  toggleSidebar(): void;
  toggleShortcuts(): void;
}

const TEXT_INPUT_TYPES = new Set([
  'text',
  'search',
  'email',
  'password',
  'url',
  'tel',
  'number',
  'date',
  'datetime-local',
  'month',
  'time',
  'week',
]);

export function isTextField(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== 'function') return false;
  const el = target as HTMLElement;
  if (el.isContentEditable) return true;
  if (el.closest('[contenteditable=""], [contenteditable="true"]')) return true;
  const tag = el.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') return TEXT_INPUT_TYPES.has((el as HTMLInputElement).type || 'text');
  return false;
}

function isRichEditor(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && (el.isContentEditable || !!el.closest?.('[contenteditable="true"]'));
}

// Answers true when the key press was taken by the shell.
export function handleShellKey(e: KeyboardEvent, a: KeyActions): boolean {
  const ctrl = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const inText = isTextField(e.target);

  if (key === 'F5' || (ctrl && key === 'r')) {
    e.preventDefault();
    a.toast(NO_REFRESH_TOAST);
    return true;
  }
  if (ctrl && !e.altKey) {
    switch (key) {
      case 'k':
        e.preventDefault();
        a.focusGlobalSearch();
        return true;
      case 'f':
        e.preventDefault();
        a.focusBoardSearch();
        return true;
      case 'j':
        e.preventDefault();
        a.openAppearance();
        return true;
      case 'z':
        if (inText) return false;
        e.preventDefault();
        if (e.shiftKey) a.redo();
        else a.undo();
        return true;
      case 'y':
        if (inText) return false;
        e.preventDefault();
        a.redo();
        return true;
      case 'b':
        // In a rich-text editor Ctrl+B is bold.
        if (isRichEditor(e.target)) return false;
        e.preventDefault();
        a.toggleSidebar();
        return true;
    }
  }
  if (e.key === '?' && !ctrl && !e.altKey && !inText) {
    e.preventDefault();
    a.toggleShortcuts();
    return true;
  }
  return false;
}

// The browser's own menu is kept only where it helps: text fields and app menus (data-ctx).
export function handleContextMenu(e: MouseEvent): void {
  if (isTextField(e.target)) return;
  const el = e.target as Element | null;
  if (el && typeof el.closest === 'function' && el.closest('[data-ctx]')) return;
  e.preventDefault();
}
