// The project header's cover band and the picker that chooses, uploads or removes a cover.
import { useEffect, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import { COVER_CATALOGUE, COVER_CATEGORIES } from '../../board/coverCatalogue';
import {
  coverBackground,
  loadUploadedCovers,
  setCover,
  uploadCover,
  useCover,
} from '../../board/covers';
import { notice } from '../../ui/Dialog';
import './covers.css';
import { Icon, IconLabel } from '../../ui/Icon';
import { useBoardReadOnly } from '../common/readOnly';

const THEME_FILL = 'linear-gradient(120deg, var(--accent), var(--brand))';

function save(boardId: string, value: string): void {
  if (!setCover(boardId, value)) {
    void notice('Could not save the cover', {
      body: 'This device is out of storage space.',
      tone: 'error',
    });
  }
}

function PickerPanel({
  boardId,
  value,
  onClose,
}: {
  boardId: string;
  value: string;
  onClose: () => void;
}) {
  const [tab, setTab] = useState<string>('All');
  const [busy, setBusy] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const file = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', down);
    window.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('mousedown', down);
      window.removeEventListener('keydown', key);
    };
  }, [onClose]);

  const shown = tab === 'All' ? COVER_CATALOGUE : COVER_CATALOGUE.filter((c) => c.category === tab);
  const choose = (v: string) => {
    save(boardId, v);
    onClose();
  };

  return (
    <div ref={ref} className="cv-panel popup-surface" role="dialog" aria-label="Cover picker">
      <div className="cv-tabs" role="tablist">
        {COVER_CATEGORIES.map((c) => (
          <button
            key={c}
            type="button"
            role="tab"
            aria-selected={tab === c}
            className={tab === c ? 'cv-tab on' : 'cv-tab'}
            onClick={() => setTab(c)}
          >
            {c}
          </button>
        ))}
      </div>
      <div className="cv-grid">
        {tab === 'All' ? (
          <button
            type="button"
            className={value === 'theme' ? 'cv-tile on' : 'cv-tile'}
            title="Theme colour"
            aria-label="Theme colour"
            style={{ background: THEME_FILL }}
            onClick={() => choose('theme')}
          >
            <span>Theme colour</span>
          </button>
        ) : null}
        {shown.map((c) => (
          <button
            key={c.name}
            type="button"
            className={value === `c:${c.name}` ? 'cv-tile on' : 'cv-tile'}
            title={c.name}
            aria-label={c.name}
            aria-pressed={value === `c:${c.name}`}
            style={coverBackground(`c:${c.name}`)}
            onClick={() => choose(`c:${c.name}`)}
          />
        ))}
      </div>
      <div className="cv-foot">
        <input
          ref={file}
          type="file"
          accept="image/*"
          hidden
          data-cover-upload
          onChange={(e) => {
            const f = e.target.files?.[0];
            e.target.value = '';
            if (!f) return;
            setBusy(true);
            uploadCover(boardId, f)
              .then((ok) => {
                if (!ok) {
                  void notice('Could not save the cover', {
                    body: 'This device is out of storage space.',
                    tone: 'error',
                  });
                } else onClose();
              })
              .catch((err: unknown) =>
                notice('Could not use that image', {
                  body: err instanceof Error ? err.message : String(err),
                  tone: 'error',
                }),
              )
              .finally(() => setBusy(false));
          }}
        />
        <button type="button" className="btn" disabled={busy} onClick={() => file.current?.click()}>
          {busy ? 'Uploading…' : <IconLabel text="⬆ Upload your own image" />}
        </button>
        <button type="button" className="btn" onClick={() => choose('')}>
          Remove cover
        </button>
        <span className="cv-hint">Wide images work best (about 1600 × 400)</span>
      </div>
    </div>
  );
}

export function CoverPickerButton({ label, className }: { label?: string; className?: string }) {
  const boardId = useBoard((s) => s.boardId);
  const value = useCover(boardId);
  const [open, setOpen] = useState(false);
  if (!boardId) return null;
  const text = label ?? (value ? 'Change cover' : 'Add cover');
  return (
    <span className="cv-picker">
      <button
        type="button"
        className={className ?? 'btn'}
        aria-label={text}
        title={text}
        onClick={() => setOpen((o) => !o)}
        data-cover-button
      >
        <Icon name="image" /> <span className="ph-label">{text}</span>
      </button>
      {open ? <PickerPanel boardId={boardId} value={value} onClose={() => setOpen(false)} /> : null}
    </span>
  );
}

export function CoverBand() {
  const boardId = useBoard((s) => s.boardId);
  const value = useCover(boardId);
  const readOnly = useBoardReadOnly();
  useEffect(() => {
    void loadUploadedCovers();
  }, []);
  if (!boardId || !value) return null;
  return (
    <div
      className="cv-band"
      data-cover={value.startsWith('data:') ? 'data' : value}
      style={coverBackground(value, value === 'theme' ? THEME_FILL : undefined)}
    >
      {readOnly ? null : <CoverPickerButton className="btn cv-band-btn" />}
    </div>
  );
}

/** The picker, shown among the header's actions while a board has no cover band. */
export function AddCoverAction() {
  const boardId = useBoard((s) => s.boardId);
  const value = useCover(boardId);
  return value ? null : <CoverPickerButton />;
}
