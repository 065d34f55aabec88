// The row menu, opened by a right-click on an item's name.
import type { ReactNode } from 'react';
import { useBoard } from '../../board/board';
import { isFinished, trackingLabels } from '../../board/completion';
import type { Item } from '../../board/types';
import { MenuFrame } from '../../registry/registry';
import { Dialog } from '../../ui/Dialog';
import { cleanName } from './logic';
import { useTable } from './ctx';

function Entry(props: { onClick: () => void; danger?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      role="menuitem"
      className={props.danger ? 'vx-menu-entry vx-danger' : 'vx-menu-entry'}
      onClick={props.onClick}
      style={{ display: 'block', width: '100%', textAlign: 'left' }}
    >
      {props.children}
    </button>
  );
}

export function RowMenu(props: { item: Item; x: number; y: number; onClose: () => void }) {
  const { item, onClose } = props;
  const t = useTable();
  const store = useBoard.getState();
  const bundle = useBoard((s) => s.bundle);
  const rows = useBoard((s) => (item.group_id ? s.rowsFor(item.group_id) : []));
  const milestone = useBoard((s) => s.isMilestone(item.id));
  const source = t.source;
  const run = (fn: () => unknown) => () => {
    onClose();
    void fn();
  };

  const boardName = bundle?.board.name ?? '';
  const done = source ? isFinished(store.cellIndex.get(item.id, source.column.id), source) : false;
  const doneLabel = source
    ? trackingLabels(source.column).find((l) => l.id === source.doneId)
    : undefined;
  const groups = [...(bundle?.groups ?? [])].sort((a, b) => a.pos - b.pos);

  return (
    <MenuFrame x={props.x} y={props.y} width={250} onClose={onClose}>
      <Entry onClick={run(() => store.setOpenItem(item.id))}>Open updates</Entry>
      <Entry
        onClick={run(async () => {
          const name = await Dialog.prompt('Rename item', item.name, { confirmText: 'Rename' });
          const clean = cleanName(name ?? '');
          if (clean !== '' && clean !== item.name) await store.renameItem(item.id, clean);
        })}
      >
        Rename item
      </Entry>
      <Entry onClick={run(() => store.duplicateItem(item.id))}>Duplicate item</Entry>
      {source && (
        <Entry
          onClick={run(() =>
            store.setCell(
              item.id,
              source.column.id,
              done ? null : { id: source.doneId, text: doneLabel?.text ?? '' },
            ),
          )}
        >
          {done ? 'Re-open item' : 'Mark complete'}
        </Entry>
      )}
      <Entry
        onClick={run(() => {
          const link = boardName ? `${boardName} › ${item.name}` : item.name;
          try {
            sessionStorage.setItem(
              'velora.task-new',
              JSON.stringify({ board_id: item.board_id, item_id: item.id, link_label: link }),
            );
          } catch {
            // storage unavailable: the task page opens empty
          }
          store.setView('tasks');
        })}
      >
        Send a task about this item
      </Entry>
      <Entry
        onClick={run(() => {
          store.setOpenItem(item.id);
          setTimeout(() => {
            document
              .querySelector<HTMLElement>('[data-update-input], .item-drawer textarea')
              ?.focus();
          }, 160);
        })}
      >
        Write an update
      </Entry>
      {!item.parent_id && item.group_id && (
        <Entry onClick={run(() => store.addItem(item.group_id!, 'New subitem', item.id))}>
          Add subitem
        </Entry>
      )}
      <Entry onClick={run(() => store.toggleMilestone(item.id))}>
        {milestone ? 'Unmark key milestone' : 'Mark as key milestone'}
      </Entry>
      <Entry
        onClick={run(async () => {
          try {
            await navigator.clipboard.writeText(`velora://item/${item.id}`);
            store.say('Item link copied');
          } catch (e) {
            store.say(String(e instanceof Error ? e.message : e));
          }
        })}
      >
        Copy item link
      </Entry>
      {item.group_id && (
        <Entry
          onClick={run(() => {
            const first = rows.find((r) => r.id !== item.id);
            return store.reorderItem(item.id, item.group_id!, first?.id ?? null);
          })}
        >
          Move to top of group
        </Entry>
      )}
      {groups
        .filter((g) => g.id !== item.group_id)
        .map((g) => (
          <Entry
            key={g.id}
            onClick={run(async () => {
              await store.moveItem(item.id, g.id);
              store.say(`Moved to ${g.title}`);
            })}
          >
            Move to “{g.title}”
          </Entry>
        ))}
      <Entry
        danger
        onClick={run(async () => {
          const ok = await Dialog.confirm(`Delete “${item.name}”?`, {
            body: 'It goes to the project recycle bin, so you can restore it later.',
            confirmText: 'Delete item',
            danger: true,
          });
          if (ok) await store.removeItem(item.id);
        })}
      >
        Delete item
      </Entry>
    </MenuFrame>
  );
}
