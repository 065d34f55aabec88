// The report builder's dialog: section choices on the left, a live preview on the right. The
// preview frame is sandboxed without scripts; it shares the origin only so that its scroll
// position survives a rebuild.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { errorText } from '../../ipc/ipc';
import { DEFAULT_OPTIONS, OPTION_ROWS, type ReportOptions } from './options';
import './report.css';
import { ModalLayer } from '../../ui/ModalLayer';

export const PREVIEW_DELAY_MS = 140;
const SCREEN_WIDTH = { landscape: 1120, portrait: 820 };

type Badge = 'Rendering…' | 'Updating…' | 'Up to date';

export interface ReportDialogProps {
  boardName: string;
  /** The page for the given choices; throws when it cannot be built. */
  build: (opts: ReportOptions) => string;
  onDone: (opts: ReportOptions | null) => void;
}

export function ReportDialog({ boardName, build, onDone }: ReportDialogProps) {
  const [opts, setOpts] = useState<ReportOptions>(() => ({ ...DEFAULT_OPTIONS }));
  const [html, setHtml] = useState<string | null>(null);
  const [badge, setBadge] = useState<Badge>('Rendering…');
  const [error, setError] = useState('');
  const [scale, setScale] = useState(0.5);
  const [paneHeight, setPaneHeight] = useState(600);
  const frame = useRef<HTMLIFrameElement>(null);
  const pane = useRef<HTMLDivElement>(null);
  const scroll = useRef(0);
  const first = useRef(true);

  const width = opts.landscape ? SCREEN_WIDTH.landscape : SCREEN_WIDTH.portrait;

  // Rebuild a moment after the last change.
  useEffect(() => {
    if (!first.current) setBadge('Updating…');
    const t = setTimeout(() => {
      first.current = false;
      try {
        const next = build(opts);
        scroll.current = frame.current?.contentWindow?.scrollY ?? scroll.current;
        setError('');
        setHtml(next);
      } catch (e) {
        setError(`Preview could not be built: ${errorText(e)}`);
        setBadge('Up to date');
      }
    }, PREVIEW_DELAY_MS);
    return () => clearTimeout(t);
  }, [opts, build]);

  useLayoutEffect(() => {
    const el = pane.current;
    if (!el) return;
    const fit = () => {
      setScale(Math.min(1, Math.max(0.2, (el.clientWidth - 2) / width)));
      setPaneHeight(el.clientHeight);
    };
    fit();
    const ro = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(fit);
    ro?.observe(el);
    return () => ro?.disconnect();
  }, [width]);

  const cancel = useCallback(() => onDone(null), [onDone]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        cancel();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [cancel]);

  const onLoad = () => {
    try {
      frame.current?.contentWindow?.scrollTo(0, scroll.current);
    } catch {
      // a preview that cannot be scrolled still shows
    }
    setBadge('Up to date');
  };

  const set = <K extends keyof ReportOptions>(key: K, value: ReportOptions[K]) =>
    setOpts((o) => ({ ...o, [key]: value }));

  return (
    <ModalLayer>
      <div
        className="dlg-backdrop"
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) cancel();
        }}
      >
        <div
          className="dlg rp-dialog"
          role="dialog"
          aria-modal="true"
          aria-label="Export project plan"
        >
          <button type="button" className="dlg-close" aria-label="Close" onClick={cancel}>
            ×
          </button>
          <h2 className="dlg-title">Export project plan</h2>
          <p className="rp-sub">
            <b>{boardName}</b> — tick sections on the left and watch the report update. Choose “Save
            as PDF” in the print dialog.
          </p>
          <div className="rp-main">
            <div className="rp-options">
              {OPTION_ROWS.map((r) => (
                <label key={r.key} className="rp-option">
                  <input
                    type="checkbox"
                    checked={opts[r.key]}
                    onChange={(e) => set(r.key, e.target.checked)}
                  />
                  <span>
                    <span className="rp-option-label">{r.label}</span>
                    <span className="rp-option-hint">{r.hint}</span>
                  </span>
                </label>
              ))}
              <label className="rp-option rp-paper">
                <span className="rp-option-label">Paper</span>
                <select
                  value={opts.paper}
                  onChange={(e) => set('paper', e.target.value === 'Letter' ? 'Letter' : 'A4')}
                >
                  <option value="A4">A4</option>
                  <option value="Letter">Letter</option>
                </select>
              </label>
            </div>
            <div className="rp-preview">
              <div className="rp-preview-bar">
                <span>Preview</span>
                <span className="rp-badge" role="status">
                  {badge}
                </span>
              </div>
              <div className="rp-pane" ref={pane}>
                {error ? <p className="rp-error">{error}</p> : null}
                {html !== null ? (
                  <iframe
                    ref={frame}
                    className="rp-frame"
                    title="Report preview"
                    sandbox="allow-same-origin"
                    srcDoc={html}
                    onLoad={onLoad}
                    style={{
                      width,
                      height: Math.max(200, paneHeight / scale),
                      transform: `scale(${scale})`,
                    }}
                  />
                ) : null}
              </div>
            </div>
          </div>
          <div className="dlg-actions">
            <button type="button" className="btn" onClick={cancel}>
              Cancel
            </button>
            <button type="button" className="btn btn-primary" onClick={() => onDone(opts)}>
              Create PDF
            </button>
          </div>
        </div>
      </div>
    </ModalLayer>
  );
}

/** Opens the dialog; resolves to the chosen options, or null when the user backs out. */
export function askReportOptions(
  boardName: string,
  build: (opts: ReportOptions) => string,
): Promise<ReportOptions | null> {
  return new Promise((resolve) => {
    const host = document.createElement('div');
    host.className = 'rp-host';
    document.body.appendChild(host);
    const root = createRoot(host);
    const done = (opts: ReportOptions | null) => {
      resolve(opts);
      // Unmounted after the click that answered has finished.
      setTimeout(() => {
        root.unmount();
        host.remove();
      }, 0);
    };
    root.render(<ReportDialog boardName={boardName} build={build} onDone={done} />);
  });
}
