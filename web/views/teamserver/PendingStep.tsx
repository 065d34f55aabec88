// The second step after a password, on the connection page.
import type { SecondStep, ServerUser } from '../../team-server/serverTransport';

export function PendingStep({
  onCancel,
}: {
  outcome: SecondStep;
  onDone: (user: ServerUser | null) => void;
  onCancel: () => void;
}) {
  return (
    <div className="ui-card ui-card-pad ui-form ts-card">
      <h3>Finish signing in</h3>
      <p className="ui-dim">One more step before this device is trusted.</p>
      <div className="ui-toolbar">
        <button type="button" className="btn" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}
