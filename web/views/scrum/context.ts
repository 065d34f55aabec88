// What every scrum tab is handed by the frame.
import type { ScrumDocument, Story } from '../../scrum/document';
import type { Item } from '../../board/types';
import type { TabKey } from './help';

export interface ScrumCtx {
  boardId: string;
  boardName: string;
  doc: ScrumDocument;
  now: number;
  /** The board's stories: top-level items that are not deleted, in board order. */
  stories: Item[];
  items: Map<string, Item>;
  /** A story's scrum fields over the defaults, read once per drawing. */
  story(itemId: string): Story;
  prefix: string;
  openStory(itemId: string): void;
  goTab(tab: TabKey): void;
}
