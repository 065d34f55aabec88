import { useEffect } from 'react';
import { Icon } from '../ui/Icon';
import { ModalLayer } from '../ui/ModalLayer';

// Only keys the shell really handles are listed; the global search field's key shows once that
// field is on the page.
const ROWS: [string, string[], string, string?][] = [
  ['Navigation', ['Ctrl', 'K'], 'Open command palette', '[data-global-search]'],
  ['Navigation', ['Ctrl', 'B'], 'Show or hide the sidebar'],
  ['Navigation', ['Ctrl', 'J'], 'Appearance'],
  ['Navigation', ['?'], 'Show keyboard shortcuts (this dialog)'],
  ['Project', ['Ctrl', 'F'], 'Find in project', '[data-board-search]'],
  ['Editing', ['Ctrl', 'Z'], 'Undo'],
  ['Editing', ['Ctrl', 'Y'], 'Redo'],
];

/** The rows of the sheet: every key the shell handles whose target is on the page. */
export function shortcutRows(
  has: (selector: string) => boolean = (s) => !!document.querySelector(s),
) {
  return ROWS.filter((r) => !r[3] || has(r[3]));
}

export function ShortcutsSheet({ onClose }: { onClose: () => void }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onClose();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const rows = shortcutRows();
  const categories = [...new Set(rows.map((r) => r[0]))];
  return (
    <ModalLayer>
      <div
        className="sheet-backdrop"
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) onClose();
        }}
      >
        <div
          className="shortcuts-sheet"
          role="dialog"
          aria-modal="true"
          aria-label="Keyboard Shortcuts"
        >
          <div className="sheet-head">
            <h2>
              <Icon name="keyboard" size={18} /> Keyboard Shortcuts
            </h2>
            <button type="button" className="dlg-close" aria-label="Close" onClick={onClose}>
              ×
            </button>
          </div>
          {categories.map((cat) => (
            <section key={cat} className="sheet-section">
              <h3>{cat}</h3>
              {rows
                .filter((r) => r[0] === cat)
                .map(([, keys, desc]) => (
                  <div key={desc} className="sheet-row">
                    <span className="sheet-keys">
                      {keys.map((k, i) => (
                        <kbd key={i}>{k}</kbd>
                      ))}
                    </span>
                    <span className="sheet-desc">{desc}</span>
                  </div>
                ))}
            </section>
          ))}
          <p className="sheet-foot">
            Press <kbd>Esc</kbd> or <kbd>?</kbd> to close
          </p>
        </div>
      </div>
    </ModalLayer>
  );
}
