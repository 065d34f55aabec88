// The menu actions: export the open board as a project plan or a spreadsheet, and read a plan
// file into the mapping dialog. Every failure ends in a notice with the command's own sentence.
import { create } from 'zustand';
import { useBoard } from '../board/board';
import type { BoardBundle, FileRef } from '../board/types';
import { DOCS_CHANGED } from '../documents/store';
import { api, deliverSaved, errorText, pickExportPath } from '../ipc/ipc';
import { isAppLevel, resolveViewKey } from '../ui/navigation/viewKeys';
import type { CurrentBoard } from './ImportMappingDialog';
import type { ImportMapping } from './importMapping';
import type { ProjectPlan } from './plan';
import { buildPlanFromBoard } from './planFromBoard';
import { importFailure, importNotice, runPlanImport } from './planImport';
import { readProjectXml } from './planReader';
import { writeProjectXml } from './planWriter';
import { buildSheetsFromBoard, writeSpreadsheetXml } from './spreadsheet';

const st = () => useBoard.getState();
const say = (text: string) => st().say(text);
const docsChanged = () => window.dispatchEvent(new Event(DOCS_CHANGED));

const PLAN_FILTER = { name: 'MS Project XML', extensions: ['xml'] };

// A save dialog's suggested name stays one name: no folder separators or reserved marks.
const dialogName = (name: string) => name.replace(/[\\/:*?"<>|]+/g, ' ').trim() || 'Project';

export async function exportPlanFlow(): Promise<void> {
  const boardId = st().boardId;
  if (!boardId) return;
  try {
    const plan = buildPlanFromBoard((await api.getBoard(boardId)) as BoardBundle);
    if (plan.tasks.length === 0) {
      say('Nothing to export: this project has no items');
      return;
    }
    const xml = writeProjectXml(plan);
    const name = `${plan.name} (MS Project).xml`;
    const saved = (await api.saveDocument(boardId, name, xml)) as FileRef | null;
    docsChanged();
    const dest = await pickExportPath(dialogName(name), PLAN_FILTER);
    if (!dest) {
      say(`Export cancelled — a copy is still in Files (${saved?.name || 'Files'})`);
      return;
    }
    try {
      await api.writeTextFile(dest, xml);
    } catch (e) {
      say(`Saved in Files, but that folder refused the write: ${errorText(e)}`);
      return;
    }
    const shown = await deliverSaved(dest);
    say(`Exported ${plan.tasks.length} tasks and ${plan.deps.length} links → ${shown}`);
  } catch (e) {
    say(`MS Project export failed: ${errorText(e)}`);
  }
}

export async function exportExcelFlow(): Promise<void> {
  const boardId = st().boardId;
  if (!boardId) return;
  try {
    const bundle = (await api.getBoard(boardId)) as BoardBundle;
    const sheets = buildSheetsFromBoard(bundle);
    const title = bundle.board.name || 'Project';
    const xml = writeSpreadsheetXml(sheets, title);
    const saved = (await api.saveDocument(boardId, `${title} (Excel).xml`, xml)) as FileRef | null;
    const rows = Math.max(0, sheets[0].rows.length - 1);
    say(`Exported ${rows} rows across ${sheets.length} sheet(s) to ${saved?.name || 'workbook'}`);
    docsChanged();
  } catch (e) {
    say(`Excel export failed: ${errorText(e)}`);
  }
}

// ---- import

export interface PlanImportSession {
  plan: ProjectPlan;
  warnings: string[];
  fileName: string;
  current: CurrentBoard | null;
}

interface PlanImportState {
  session: PlanImportSession | null;
  busy: boolean;
}

export const usePlanImport = create<PlanImportState>()(() => ({ session: null, busy: false }));

function currentBoard(): CurrentBoard | null {
  const s = st();
  if (!s.bundle || !s.boardId || isAppLevel(resolveViewKey(s.view))) return null;
  return {
    id: s.boardId,
    name: s.bundle.board.name,
    columns: s.bundle.columns.map((c) => ({ id: c.id, title: c.title, type: String(c.type) })),
  };
}

/** The user's pick from the web view's file input; null when nothing was chosen. */
function pickPlanFile(): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = '.xml,text/xml,application/xml';
    input.style.display = 'none';
    const done = (f: File | null) => {
      input.remove();
      resolve(f);
    };
    input.addEventListener('change', () => done(input.files?.[0] ?? null));
    input.addEventListener('cancel', () => done(null));
    document.body.appendChild(input);
    input.click();
  });
}

/** Reads the text into the dialog, or says why it cannot. */
export function openPlanText(text: string, fileName: string): void {
  let reading;
  try {
    reading = readProjectXml(text);
  } catch (e) {
    say(`Could not read that file: ${errorText(e)}`);
    return;
  }
  if (reading.plan.tasks.length === 0) {
    say(reading.warnings[0] ?? 'No tasks found in that file');
    return;
  }
  usePlanImport.setState({
    session: { ...reading, fileName, current: currentBoard() },
    busy: false,
  });
}

export async function importPlanFlow(): Promise<void> {
  const file = await pickPlanFile();
  if (!file) return;
  let text: string;
  try {
    text = await file.text();
  } catch (e) {
    say(`Could not read that file: ${errorText(e)}`);
    return;
  }
  openPlanText(text, file.name);
}

export function cancelPlanImport(): void {
  if (!usePlanImport.getState().busy) usePlanImport.setState({ session: null });
}

export async function runPlanImportFlow(mapping: ImportMapping): Promise<void> {
  const { session, busy } = usePlanImport.getState();
  if (!session || busy) return;
  usePlanImport.setState({ busy: true });
  try {
    const outcome = await runPlanImport({
      plan: session.plan,
      mapping,
      fileName: session.fileName,
      currentBoardId: session.current?.id ?? null,
    });
    usePlanImport.setState({ session: null, busy: false });
    await st().refreshBoards();
    if (isAppLevel(resolveViewKey(st().view))) st().setView('table');
    await st().loadBoard(outcome.boardId);
    say(importNotice(outcome));
  } catch (e) {
    usePlanImport.setState({ busy: false });
    say(importFailure(e));
  }
}
