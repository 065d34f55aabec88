// The column-type registry: how every view draws, edits, sorts, totals and prints a cell, with
// the front end's formula engine and the column settings editors.

export {
  columnTypes,
  columnTypeOrder,
  defaultSettingsFor,
  type ColumnType,
  type ColumnTypeKey,
} from './columnTypes';
export {
  cellText,
  cellText as cellTextOf,
  contrastText,
  labelCounts,
  normaliseLabels,
  formatNumber,
  avatarInitials,
  mirrorDisplay,
  formulaVariables,
  linkTarget,
  isOpenable,
} from './cellLogic';
export type { CellProps } from './valueCells';
export { DatePicker, InlineEditor, CellPopup, placePopup, useSecondTicker } from './parts';
export {
  loadBoardCached,
  setBoardLoader,
  setRegistryInvoke,
  openExternal,
  clearBoardCache,
} from './host';
export { RegistryBoardProvider, useRegistryBoard } from './context';
export type { RegistryBoard, CompletionSource, TrackingInfo, MirrorMatching } from './context';
export { getDateFormat, formatDate, DATE_FORMAT_KEY } from './prefs';
export { evaluateFormulaText, checkFormula, formatFormulaValue } from './formula/engine';
export { FUNCTION_CATALOGUE } from './formula/catalogue';
export { ColumnMenu, AddColumnMenu, SectionMenu, MenuFrame } from './settings';
export { formulaValue } from './linkedCells';
