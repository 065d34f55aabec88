// Said over the whole window when the team server ends the session under an open page (the
// account suspended or removed, or signed out from elsewhere), instead of the page just losing
// its projects. The way on is the sign-in screen, which says why an account cannot sign in.
import { useEffect, useState } from 'react';
import { SESSION_ENDED_EVENT } from '../team-server/serverRequest';
import { ModalLayer } from '../ui/ModalLayer';

export const SESSION_ENDED_TITLE = 'You have been signed out';
export const SESSION_ENDED_BODY =
  'The team server ended your session. Your account may have been suspended by an administrator, ' +
  'or signed out from another computer. Your saved work on the server is not affected.';

export function SessionEnded({ onSignIn = () => location.reload() }: { onSignIn?: () => void }) {
  const [ended, setEnded] = useState(false);
  useEffect(() => {
    const on = () => setEnded(true);
    window.addEventListener(SESSION_ENDED_EVENT, on);
    return () => window.removeEventListener(SESSION_ENDED_EVENT, on);
  }, []);
  if (!ended) return null;
  return (
    <ModalLayer>
      <div className="dlg-backdrop session-ended">
        <div className="dlg" role="alertdialog" aria-modal="true" aria-label={SESSION_ENDED_TITLE}>
          <h2 className="dlg-title">{SESSION_ENDED_TITLE}</h2>
          <p className="dlg-body">{SESSION_ENDED_BODY}</p>
          <div className="dlg-actions">
            <button type="button" className="btn btn-primary" autoFocus onClick={onSignIn}>
              Go to sign-in
            </button>
          </div>
        </div>
      </div>
    </ModalLayer>
  );
}
