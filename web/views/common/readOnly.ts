// Whether the open board is one the signed-in user may only read: its controls for changing it
// are then not offered at all, rather than offered and refused.
import { useBoard } from '../../board/board';
import { current_board_role, is_read_only_role } from '../../team-server/routing/boardState';
import { is_signed_in } from '../../team-server/serverTransport';

/** Read again whenever a bundle arrives, since the role comes with it. */
export function useBoardReadOnly(): boolean {
  return useBoard(
    (s) => s.bundle !== null && is_signed_in() && is_read_only_role(current_board_role()),
  );
}

/** A commenter may still write comments; a viewer may only read them. */
export function useBoardMayComment(): boolean {
  return useBoard(
    (s) => !(s.bundle !== null && is_signed_in() && current_board_role() === 'viewer'),
  );
}

export const READ_ONLY_TITLE = 'You can view this project but not change it';
export const READ_ONLY_COMMENTS_TEXT = 'You can read the comments on this project but not add any.';
