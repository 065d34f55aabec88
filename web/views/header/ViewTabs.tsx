// The saved-view tabs with their menu and drag, "Add view", and the filter, sort and column
// buttons of the active view.
import { useEffect, useRef, useState, type DragEvent, type MouseEvent } from 'react';
import { useBoard, type View } from '../../board/board';
import { isMainTableView } from '../../board/cells';
import type { Id } from '../../board/types';
import { prompt } from '../../ui/Dialog';
import { PopupMenu, type MenuEntry } from '../../ui/Menu';
import { placeMenu, type Pt } from '../../ui/menuPlacement';
import {
  VIEW_KINDS,
  iconGlyph,
  kindIcon,
  orderedTabs,
  panelPosition,
  saveAsViewName,
  tabShift,
  viewDisplayName,
} from './logic';
import { ColumnsPanel, FiltersPanel, SortPanel } from './Panels';
import { Glyph, Icon } from '../../ui/Icon';

const VIEW_DRAG = 'velora/view';

const st = () => useBoard.getState();

type Menu = { kind: 'tab'; view: View; pt: Pt } | { kind: 'add'; pt: Pt };
type Panel = { kind: 'filter' | 'sort' | 'columns'; x: number; y: number };

const win = () => ({ width: window.innerWidth, height: window.innerHeight });

async function askRename(v: View): Promise<void> {
  const name = await prompt('Rename view', viewDisplayName(v.name), { label: 'View name' });
  if (name && name !== v.name) await st().renameView(v.id, name);
}

export function ViewTabs() {
  const views = useBoard((s) => s.views);
  const activeId = useBoard((s) => s.activeViewId);
  const viewKey = useBoard((s) => s.view);
  const [menu, setMenu] = useState<Menu | null>(null);
  const [panel, setPanel] = useState<Panel | null>(null);
  const [dragId, setDragId] = useState<Id | null>(null);
  const strip = useRef<HTMLDivElement>(null);

  const tabs = orderedTabs(views);
  const active = views.find((v) => v.id === activeId) ?? null;
  const cfg = active?.config ?? {};
  const nFilters = cfg.filters?.length ?? 0;
  const nSorts = cfg.sorts?.length ?? 0;
  const nHidden = cfg.hidden?.length ?? 0;

  // Keep the active tab in sight when it or the number of tabs changes. Only the strip scrolls,
  // and only once the browser has laid the page out itself: asking for the tab's place here
  // would lay out the whole new page before its first paint.
  useEffect(() => {
    const el = strip.current;
    const tab = el?.querySelector<HTMLElement>('.vtb-tab.active');
    if (!el || !tab || typeof IntersectionObserver === 'undefined') return;
    const seen = new IntersectionObserver(
      ([entry]) => {
        seen.disconnect();
        const root = entry?.rootBounds;
        if (!entry || !root || entry.intersectionRatio >= 1) return;
        el.scrollLeft += tabShift(entry.boundingClientRect, root);
      },
      { root: el, threshold: 1 },
    );
    seen.observe(tab);
    return () => seen.disconnect();
  }, [activeId, views.length]);

  // Arrows show while tabs lie beyond either end of the strip.
  const [more, setMore] = useState({ left: false, right: false });
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const measure = () => {
      const next = {
        left: el.scrollLeft > 1,
        right: el.scrollLeft + el.clientWidth < el.scrollWidth - 1,
      };
      setMore((m) => (m.left === next.left && m.right === next.right ? m : next));
    };
    el.addEventListener('scroll', measure, { passive: true });
    // The observer's first report comes after the browser's own layout; without one, measure now.
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    if (!sizes) measure();
    sizes?.observe(el);
    for (const child of Array.from(el.children)) sizes?.observe(child);
    return () => {
      el.removeEventListener('scroll', measure);
      sizes?.disconnect();
    };
  }, [views]);
  const scrollTabs = (dir: 1 | -1) => {
    const el = strip.current;
    if (el) el.scrollBy({ left: dir * Math.max(120, el.clientWidth * 0.7), behavior: 'smooth' });
  };

  // A vertical wheel scrolls the strip sideways.
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (Math.abs(e.deltaY) > Math.abs(e.deltaX)) {
        el.scrollLeft += e.deltaY;
        e.preventDefault();
      }
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  const togglePanel = (kind: Panel['kind']) => (e: MouseEvent) => {
    if (panel?.kind === kind) return setPanel(null);
    setPanel({ kind, ...panelPosition({ x: e.clientX, y: e.clientY }) });
  };

  const dragOver = (e: DragEvent) => {
    if (!Array.from(e.dataTransfer.types).includes(VIEW_DRAG)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'move';
  };

  const dropBefore = (targetId: Id | null) => (e: DragEvent) => {
    const id = e.dataTransfer.getData(VIEW_DRAG);
    setDragId(null);
    if (!id || id === targetId) return;
    e.preventDefault();
    void st().reorderView(id, targetId);
  };

  const saveAsView = async () => {
    const s = st();
    const a = s.views.find((v) => v.id === s.activeViewId) ?? null;
    const name = await prompt('Save as new view', saveAsViewName(a), {
      label: 'View name',
      confirmText: 'Save view',
    });
    if (!name) return;
    const c = a?.config ?? {};
    await st().addView(name, a?.kind ?? viewKey, {
      filters: structuredClone(c.filters ?? []),
      sorts: structuredClone(c.sorts ?? []),
      hidden: structuredClone(c.hidden ?? []),
    });
  };

  const tabEntries = (v: View): MenuEntry[] => {
    const entries: MenuEntry[] = [
      { icon: '✎', label: 'Rename', run: () => void askRename(v) },
      {
        icon: '📌',
        label: v.config.pinned ? 'Unpin view' : 'Pin to front',
        run: () => void st().togglePinView(v.id),
      },
      {
        icon: '⧉',
        label: 'Duplicate',
        run: () => void st().addView(`${viewDisplayName(v.name)} copy`, v.kind),
      },
    ];
    if (!isMainTableView(v, views)) {
      entries.push({
        icon: '🗑',
        label: 'Delete view',
        danger: true,
        run: () => void st().removeView(v.id),
      });
    }
    return entries;
  };

  let menuEl = null;
  if (menu?.kind === 'tab') {
    const entries = tabEntries(menu.view);
    const main = isMainTableView(menu.view, views);
    const at = placeMenu(menu.pt, entries.length + (main ? 1 : 0), win());
    menuEl = (
      <div className="vtb-menu-wrap">
        <PopupMenu
          title={viewDisplayName(menu.view.name)}
          entries={entries}
          style={{ left: at.x, top: at.y }}
          onClose={() => setMenu(null)}
        />
        {main ? (
          <div
            className="vtb-main-note"
            title="The project's home view"
            style={{ left: at.x, top: at.y + 40 + 46 * entries.length }}
          >
            <Icon name="lock" /> The Main Table can’t be deleted
          </div>
        ) : null}
      </div>
    );
  } else if (menu?.kind === 'add') {
    const at = placeMenu(menu.pt, Math.min(VIEW_KINDS.length, 10), win());
    menuEl = (
      <PopupMenu
        title="Add a view to this project"
        className="vtb-add-menu"
        entries={VIEW_KINDS.map((k) => ({
          icon: iconGlyph(k.icon),
          label: k.label,
          run: () => void st().addView(k.label, k.kind),
        }))}
        style={{ left: at.x, top: at.y, maxHeight: `calc(100vh - ${at.y + 8}px)` }}
        onClose={() => setMenu(null)}
      />
    );
  }

  return (
    <div className="vtb-bar">
      {more.left ? (
        <button
          type="button"
          className="vtb-scroll"
          aria-label="Scroll tabs left"
          onClick={() => scrollTabs(-1)}
        >
          <Icon name="caretLeft" />
        </button>
      ) : null}
      <div className="vtb-strip" ref={strip} role="tablist">
        {tabs.map((v) => {
          const isActive = v.id === activeId;
          return (
            <button
              type="button"
              role="tab"
              aria-selected={isActive}
              key={v.id}
              data-view-id={v.id}
              className={
                'vtb-tab' + (isActive ? ' active' : '') + (dragId === v.id ? ' dragging' : '')
              }
              title={v.config.pinned ? 'Pinned — drag to reorder' : 'Drag to reorder'}
              draggable
              onDragStart={(e) => {
                e.dataTransfer.setData(VIEW_DRAG, v.id);
                e.dataTransfer.effectAllowed = 'move';
                setDragId(v.id);
              }}
              onDragEnd={() => setDragId(null)}
              onDragOver={dragOver}
              onDrop={dropBefore(v.id)}
              onClick={() => st().setActiveView(v.id)}
              onDoubleClick={() => void askRename(v)}
              onContextMenu={(e) => {
                e.preventDefault();
                setMenu({ kind: 'tab', view: v, pt: { x: e.clientX, y: e.clientY } });
              }}
              data-ctx
            >
              {v.config.pinned ? (
                <span className="vtb-pin">
                  <Icon name="pin" />
                </span>
              ) : null}
              <span className="vtb-icon">
                <Glyph of={kindIcon(v.kind)} />
              </span>
              <span className="vtb-name">{viewDisplayName(v.name)}</span>
              {isActive ? (
                <span
                  className="vtb-caret"
                  role="button"
                  aria-label="View menu"
                  onClick={(e) => {
                    e.stopPropagation();
                    const r = e.currentTarget.getBoundingClientRect();
                    setMenu({ kind: 'tab', view: v, pt: { x: r.left, y: r.bottom + 4 } });
                  }}
                >
                  <Icon name="caretDown" />
                </span>
              ) : null}
            </button>
          );
        })}
      </div>
      {more.right ? (
        <button
          type="button"
          className="vtb-scroll"
          aria-label="Scroll tabs right"
          onClick={() => scrollTabs(1)}
        >
          <Icon name="caretRight" />
        </button>
      ) : null}
      <button
        type="button"
        className="vtb-add"
        title="Add a view (or drop a tab here to move it to the end)"
        onDragOver={dragOver}
        onDrop={dropBefore(null)}
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          setMenu({ kind: 'add', pt: { x: r.left, y: r.bottom + 4 } });
        }}
      >
        <Icon name="plus" />
        <span> Add view</span>
      </button>
      <div className="vtb-tools">
        <button
          type="button"
          className={nFilters ? 'vtb-tool on' : 'vtb-tool'}
          onClick={togglePanel('filter')}
        >
          <Icon name="filter" /> Filter ({nFilters})
        </button>
        <button
          type="button"
          className={nSorts ? 'vtb-tool on' : 'vtb-tool'}
          onClick={togglePanel('sort')}
        >
          <Icon name="sort" /> Sort ({nSorts})
        </button>
        <button
          type="button"
          className={nHidden ? 'vtb-tool on' : 'vtb-tool'}
          onClick={togglePanel('columns')}
        >
          <Icon name="eye" /> Columns ({nHidden})
        </button>
        {nFilters + nSorts + nHidden > 0 ? (
          <>
            <button
              type="button"
              className="vtb-tool"
              title="Save this filter / sort / column setup as a new view"
              onClick={() => void saveAsView()}
            >
              <Icon name="save" /> Save as view
            </button>
            <button
              type="button"
              className="vtb-tool"
              title="Clear filters, sorts and hidden columns"
              aria-label="Clear filters, sorts and hidden columns"
              onClick={() => void st().clearView()}
            >
              <Icon name="close" />
            </button>
          </>
        ) : null}
      </div>
      {menuEl}
      {panel?.kind === 'columns' ? (
        <ColumnsPanel x={panel.x} y={panel.y} onClose={() => setPanel(null)} />
      ) : null}
      {panel?.kind === 'sort' ? (
        <SortPanel x={panel.x} y={panel.y} onClose={() => setPanel(null)} />
      ) : null}
      {panel?.kind === 'filter' ? (
        <FiltersPanel x={panel.x} y={panel.y} onClose={() => setPanel(null)} />
      ) : null}
    </div>
  );
}
