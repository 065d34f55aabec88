// The document writer: pick a template, fill in sections and fields beside a live preview, and
// keep the result as a draft, a saved HTML file in the project, a PDF or a template.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import {
  readTracking,
  trackingKey,
  trackingSource,
  useTrackingStore,
} from '../../board/completion';
import { todayIsoDay, type FileRef } from '../../board/types';
import { documentFileName } from '../../documents/fileName';
import { refreshLiveFields, type LiveContext } from '../../documents/live';
import { hasLiveFields, type WriterDocument } from '../../documents/model';
import { renderDocument } from '../../documents/render';
import {
  defaultTemplateName,
  fieldCount,
  readSavedTemplate,
  savedTemplateId,
  templateFromDocument,
} from '../../documents/savedTemplates';
import { loadDocuments, saveDocuments, upsertDocument } from '../../documents/store';
import { newDocument, type DocTemplate } from '../../documents/templates';
import { api, errorText } from '../../ipc/ipc';
import { confirm, prompt, useDialogQueue } from '../../ui/Dialog';
import { saveDocTemplate, startTemplateStore, templateStore } from '../templates/store';
import { OPEN_WRITER, type OpenWriterDetail } from './docActions';
import { printPage } from '../report/print';
import { logoOf, readBranding } from '../report/branding';
import { TemplatePicker } from './TemplatePicker';
import { WriterForm } from './WriterForm';
import { stateLine } from './writerState';
import './docs.css';

const PREVIEW_DELAY_MS = 260;
const stamp = () => Date.now();

const brandingLogo = (): string | null => logoOf(readBranding().logo) || null;

function useLiveContext(boardId: string | null): LiveContext | null {
  const bundle = useBoard((s) => s.bundle);
  const trackingVersion = useTrackingStore((s) => s.version);
  return useMemo(() => {
    void trackingVersion;
    if (!bundle || !boardId || bundle.board.id !== boardId) return null;
    const settings = readTracking(trackingKey(bundle.board.id));
    return { bundle, tracking: trackingSource(settings, bundle.columns), now: stamp() };
  }, [bundle, boardId, trackingVersion]);
}

interface Message {
  text: string;
  detail?: string;
}

function Writer({ request, onClose }: { request: OpenWriterDetail; onClose: () => void }) {
  const [doc, setDoc] = useState<WriterDocument | null>(() =>
    request.docId ? (loadDocuments().find((d) => d.id === request.docId) ?? null) : null,
  );
  // What was last stored, to tell whether there are unsaved changes.
  const [baseline, setBaseline] = useState<string | null>(() =>
    doc === null ? null : JSON.stringify(doc),
  );
  const [savedAt, setSavedAt] = useState<number | null>(() =>
    doc === null ? null : doc.updatedAt,
  );
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  const [preview, setPreview] = useState('');
  const ctx = useLiveContext(doc?.boardId ?? null);

  const dirty = doc !== null && JSON.stringify(doc) !== baseline;

  useEffect(() => {
    if (!doc) return;
    const t = setTimeout(
      () =>
        setPreview(
          renderDocument(refreshLiveFields(doc, ctx), { draft: true, logo: brandingLogo() }),
        ),
      PREVIEW_DELAY_MS,
    );
    return () => clearTimeout(t);
  }, [doc, ctx]);

  const close = useCallback(async () => {
    if (dirty) {
      const ok = await confirm('Close without saving?', {
        body: 'This document has unsaved changes. Click Cancel, then “Save draft” to keep them without publishing.',
        confirmText: 'Discard changes',
        danger: true,
      });
      if (!ok) return;
    }
    onClose();
  }, [dirty, onClose]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // Escape inside an open question belongs to that question.
      if (e.key !== 'Escape' || useDialogQueue.getState().queue.length > 0) return;
      e.preventDefault();
      void close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [close]);

  const start = (t: DocTemplate) => {
    const made = newDocument(t, {
      boardId: request.boardId,
      boardName: request.boardName,
      manager: request.manager,
      startDate: request.startDate,
      endDate: request.endDate,
      today: todayIsoDay(),
      now: Date.now(),
    });
    setDoc(made);
    setBaseline(JSON.stringify(made));
    setSavedAt(null);
  };

  if (!doc) return <TemplatePicker onPick={start} onCancel={onClose} />;

  const store = (next: WriterDocument) => {
    saveDocuments(upsertDocument(loadDocuments(), next));
    setDoc(next);
    setBaseline(JSON.stringify(next));
    setSavedAt(next.updatedAt);
  };

  const saveDraft = () => {
    try {
      store({ ...refreshLiveFields(doc, ctx), draft: true, updatedAt: Date.now() });
      setMessage({ text: 'Draft saved — it stays in this project’s Docs until you click Save' });
    } catch (e) {
      setMessage({ text: `Could not save: ${errorText(e)}` });
    }
  };

  const save = async () => {
    setBusy(true);
    try {
      const final = { ...refreshLiveFields(doc, ctx), draft: false, updatedAt: Date.now() };
      const html = renderDocument(final, { logo: brandingLogo() });
      let file: FileRef | null = null;
      let failure = '';
      try {
        file = (await api.saveDocument(
          final.boardId,
          documentFileName(final.title, final.version),
          html,
        )) as FileRef;
      } catch (e) {
        failure = errorText(e);
      }
      store({ ...final, file });
      setMessage(
        file
          ? { text: `Saved ${file.name} to project files` }
          : { text: 'Saved in app (desktop build stores a file too)', detail: failure },
      );
    } catch (e) {
      setMessage({ text: `Could not save: ${errorText(e)}` });
    } finally {
      setBusy(false);
    }
  };

  const exportPdf = () => {
    printPage(renderDocument(refreshLiveFields(doc, ctx), { logo: brandingLogo() }));
  };

  const saveAsTemplate = async () => {
    startTemplateStore();
    const answer = await prompt('Save as template', defaultTemplateName(doc.title), {
      label: 'Template name',
      confirmText: 'Save template',
    });
    if (answer === null) return;
    const name = answer.trim() === '' ? 'My template' : answer.trim();
    const existing = templateStore.docs
      .map(readSavedTemplate)
      .find((t) => t !== null && t.name.toLowerCase() === name.toLowerCase());
    if (existing) {
      const ok = await confirm(`A template called “${name}” already exists. Replace it?`, {
        confirmText: 'Replace',
      });
      if (!ok) return;
    }
    let visibility = existing?.visibility ?? 'personal';
    if (!existing && templateStore.canPublish) {
      const everyone = await confirm(`Publish “${name}” to the whole company?`, {
        body: 'Everyone in the company can then start documents from it. Choose Cancel to keep it to yourself.',
        confirmText: 'Publish',
      });
      visibility = everyone ? 'company' : 'personal';
    }
    const template = templateFromDocument(doc, name, existing?.id ?? savedTemplateId(Date.now()));
    try {
      await saveDocTemplate(template, visibility);
      const s = template.sections.length;
      const f = fieldCount(template);
      setMessage({
        text: `Saved the template “${template.name}” with ${s} section${s === 1 ? '' : 's'} and ${f} field${f === 1 ? '' : 's'}`,
      });
    } catch (e) {
      setMessage({ text: `The template couldn’t be saved: ${errorText(e)}` });
    }
  };

  const live = hasLiveFields(doc);
  return (
    <div className="dw-editor">
      <header className="dw-head">
        <div className="dw-head-title">
          <h2>{doc.title.trim() || 'Document'}</h2>
          <div className="dw-state" data-testid="writer-state">
            {stateLine(dirty, doc.draft, savedAt)}
            {live && <span className="dw-live-tag">Live from the Table</span>}
          </div>
        </div>
        <div className="dw-head-actions">
          <button type="button" className="btn" onClick={saveDraft} disabled={busy}>
            Save draft
          </button>
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => void save()}
            disabled={busy}
          >
            {busy ? 'Saving…' : 'Save'}
          </button>
          <button type="button" className="btn" onClick={exportPdf}>
            Export PDF
          </button>
          <button type="button" className="btn" onClick={() => void saveAsTemplate()}>
            Save as template
          </button>
          <button type="button" className="btn" onClick={() => void close()}>
            Close
          </button>
        </div>
      </header>
      {message && (
        <div className="dw-message" role="status">
          {message.text}
          {message.detail && <div className="dw-message-detail">{message.detail}</div>}
        </div>
      )}
      <div className="dw-body">
        <div className="dw-form-pane">
          <WriterForm doc={doc} bundle={ctx?.bundle ?? null} onChange={setDoc} />
          <p className="dw-saves-as">
            Saves as {documentFileName(doc.title, doc.version)} in this project’s files.
          </p>
        </div>
        <div className="dw-preview-pane">
          {/* No scripts, no same origin: the preview can only be looked at. Its document comes
              only once the frame is laid out: Chromium runs such a frame in a process of its
              own, and one navigated on insertion could miss that it is shown and stay blank. */}
          <iframe
            className="dw-preview"
            title="Preview"
            sandbox=""
            srcDoc={preview === '' ? undefined : preview}
          />
        </div>
      </div>
    </div>
  );
}

/** Opens the writer on the window event, over whichever view mounted it. */
export function DocWriterHost() {
  const [open, setOpen] = useState<{ request: OpenWriterDetail; n: number } | null>(null);
  useEffect(() => {
    const on = (e: Event) => {
      const d = (e as CustomEvent<OpenWriterDetail>).detail;
      if (!d || typeof d.boardId !== 'string') return;
      setOpen((o) => ({ request: d, n: (o?.n ?? 0) + 1 }));
    };
    window.addEventListener(OPEN_WRITER, on);
    return () => window.removeEventListener(OPEN_WRITER, on);
  }, []);
  if (!open) return null;
  return (
    <div className="dw-overlay" role="dialog" aria-modal="true" aria-label="Document writer">
      <Writer key={open.n} request={open.request} onClose={() => setOpen(null)} />
    </div>
  );
}
