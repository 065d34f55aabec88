// The one toast line: the board store's latest message, read out politely.
import { useBoard } from '../board/board';

export function Toast() {
  const toast = useBoard((s) => s.toast);
  if (!toast) return null;
  return (
    <div className="toast" role="status" aria-live="polite">
      {toast}
    </div>
  );
}
