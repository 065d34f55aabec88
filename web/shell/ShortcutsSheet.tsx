import { useEffect } from 'react';

const ROWS: [string, string[], string][] = [
  ['Navigation', ['Ctrl', 'K'], 'Open command palette'],
  ['Navigation', ['Ctrl', 'H'], 'Go to Home'],
  ['Navigation', ['Ctrl', 'N'], 'Go to Notes'],
  ['Navigation', ['?'], 'Show keyboard shortcuts (this dialog)'],
  ['Project', ['Ctrl', 'S'], 'Save project'],
  ['Project', ['Ctrl', 'E'], 'Export project'],
  ['Project', ['Ctrl', 'P'], 'Export to PDF'],
  ['Project', ['Ctrl', 'F'], 'Find in project'],
  ['Editing', ['Ctrl', 'Z'], 'Undo'],
  ['Editing', ['Ctrl', 'Y'], 'Redo'],
  ['Editing', ['Ctrl', 'C'], 'Copy selected items'],
  ['Editing', ['Ctrl', 'V'], 'Paste items'],
  ['Editing', ['Delete'], 'Delete selected items'],
  [
    'Views',
    ['Ctrl', '1', '…', 'Ctrl', '4'],
    'Table view, Kanban view, Timeline view, Calendar view',
  ],
  [
    'Notes',
    ['Ctrl', 'B', ',', 'Ctrl', 'I', ',', 'Ctrl', 'U'],
    'Bold text, Italic text, Underline text',
  ],
  ['Notes', ['@'], 'Mention project to link items'],
];

const SEPARATORS = new Set(['…', ',']);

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

  const categories = [...new Set(ROWS.map((r) => r[0]))];
  return (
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
          <h2>⌨️ Keyboard Shortcuts</h2>
          <button type="button" className="dlg-close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        {categories.map((cat) => (
          <section key={cat} className="sheet-section">
            <h3>{cat}</h3>
            {ROWS.filter((r) => r[0] === cat).map(([, keys, desc]) => (
              <div key={desc} className="sheet-row">
                <span className="sheet-keys">
                  {keys.map((k, i) =>
                    SEPARATORS.has(k) ? (
                      <span key={i} className="sheet-sep">
                        {k === ',' ? ', ' : ' … '}
                      </span>
                    ) : (
                      <kbd key={i}>{k}</kbd>
                    ),
                  )}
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
  );
}
