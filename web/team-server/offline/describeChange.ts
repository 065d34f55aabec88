// How a queued change is named in the review: its area and a one-line label.

import { column_title, find_item, is_obj, type Obj } from './boardCopies';

const cut = (v: unknown) => String(v ?? '').slice(0, 60);
const quoted = (v: unknown) => '“' + cut(v) + '”';

function item_text(itemId: unknown): string {
  const found = find_item(itemId);
  if (!found) return 'an item';
  const board = is_obj(found.bundle.board) ? found.bundle.board.name : undefined;
  return quoted(found.item.name) + ' in ' + (board ? cut(board) : 'a project');
}

const column_text = (columnId: unknown) => column_title(columnId) ?? 'a column';

function other_label(cmd: string): string {
  const words = cmd.replace(/_/g, ' ');
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export function describe_offline_change(cmd: string, args: Obj): { area: string; label: string } {
  const note = is_obj(args.note) ? args.note : {};
  const prog = is_obj(args.programme) ? args.programme : {};
  switch (cmd) {
    case 'set_cell':
      return {
        area: 'Projects',
        label: 'Changed ' + column_text(args.columnId) + ' on ' + item_text(args.itemId),
      };
    case 'create_item':
      return { area: 'Projects', label: 'Added item ' + quoted(args.name) };
    case 'update_item':
      return {
        area: 'Projects',
        label:
          args.name === undefined || args.name === null
            ? 'Moved ' + item_text(args.itemId)
            : 'Renamed ' + item_text(args.itemId) + ' to ' + quoted(args.name),
      };
    case 'delete_item':
      return { area: 'Projects', label: 'Deleted ' + item_text(args.itemId) };
    case 'add_update':
      return { area: 'Projects', label: 'Posted an update on ' + item_text(args.itemId) };
    case 'rename_board':
      return { area: 'Projects', label: 'Renamed a project to ' + quoted(args.name) };
    case 'note_save':
      return {
        area: 'Notes',
        label: (note.id ? 'Edited note ' : 'New note ') + quoted(note.title),
      };
    case 'note_delete':
      return { area: 'Notes', label: 'Deleted a note' };
    case 'note_set_pin':
      return { area: 'Notes', label: args.pinned ? 'Pinned a note' : 'Unpinned a note' };
    case 'programme_save':
      return {
        area: 'Programmes',
        label: (prog.id ? 'Edited programme ' : 'New programme ') + quoted(prog.name),
      };
    case 'programme_delete':
      return { area: 'Programmes', label: 'Deleted a programme' };
    case 'programme_set_archived':
      return {
        area: 'Programmes',
        label: args.archived ? 'Archived a programme' : 'Restored a programme',
      };
    case 'upsert_raid':
    case 'add_raid_update':
      return { area: 'RAID log', label: 'Changed the RAID log' };
    case 'delete_raid':
      return { area: 'RAID log', label: 'Deleted a RAID entry' };
    default:
      return { area: 'Other', label: other_label(cmd) };
  }
}
