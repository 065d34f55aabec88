// The widget grid: one component over a scope, its catalogue and its stored layouts.
export { WidgetGrid, type WidgetGridProps } from './WidgetGrid';
export { WIDGETS, WIDGET_BY_KEY, DEFAULT_ORDER, cardExists, type GridMode } from './catalogue';
export { ALL_SCOPE, layoutKey } from './layout';
export { loadLayout, resetLayout, copyFromAll } from './store';
