// The project menu's report action: gather, ask, build, print, store a copy, remember it.
import { useBoard } from '../../board/board';
import type { FileRef, Id } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import { readBranding } from './branding';
import { reportFileName } from './fileName';
import { gatherReport } from './gather';
import { buildReportPage } from './page';
import { printPage } from './print';
import { askReportOptions } from './ReportDialog';
import { addReport, newReportId } from './saved';

const isFileRef = (v: unknown): v is FileRef =>
  typeof v === 'object' && v !== null && typeof (v as FileRef).rel === 'string';

export async function exportReportFlow(
  board: { id: Id; name: string },
  open: (boardId: Id) => Promise<void>,
): Promise<void> {
  const st = useBoard.getState;
  try {
    if (st().boardId !== board.id || !st().bundle) {
      await open(board.id);
      if (st().boardId !== board.id || !st().bundle) return;
    }
    const bundle = st().bundle;
    if (!bundle) return;
    st().say('Preparing the report…');
    const data = await gatherReport(bundle);
    const branding = readBranding();
    const opts = await askReportOptions(bundle.board.name, (o) =>
      buildReportPage(data, o, branding, Date.now()),
    );
    if (!opts) return;
    const now = Date.now();
    const html = buildReportPage(data, opts, branding, now);
    printPage(html);
    const title = `${bundle.board.name} report`;
    let file: FileRef | null = null;
    let failure = '';
    try {
      const got = await api.saveDocument(board.id, reportFileName(title, new Date(now)), html);
      file = isFileRef(got) ? got : null;
    } catch (e) {
      failure = errorText(e);
    }
    addReport({
      id: newReportId(now),
      boardId: board.id,
      title,
      kind: 'Project report',
      createdAt: now,
      file,
    });
    st().say(
      file
        ? 'Print dialog opened — a copy is saved in Files'
        : `Print dialog opened — choose “Save as PDF”${failure ? ` (${failure})` : ''}`,
    );
  } catch (e) {
    st().say(errorText(e));
  }
}
