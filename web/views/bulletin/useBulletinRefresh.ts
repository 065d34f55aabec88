// A bulletin page loads when shown, again on every bulletin change and on the team pages' live
// refresh.
import { useEffect, useRef } from 'react';
import { BULLETIN_CHANGED } from '../../team-server/bulletin';
import { useLiveRefresh } from '../../team-server/liveRefresh';

export function useBulletinRefresh(load: () => unknown, interval?: number): void {
  const latest = useRef(load);
  useEffect(() => {
    latest.current = load;
  });
  useEffect(() => {
    const run = () => void latest.current();
    run();
    window.addEventListener(BULLETIN_CHANGED, run);
    return () => window.removeEventListener(BULLETIN_CHANGED, run);
  }, []);
  useLiveRefresh(() => latest.current(), interval);
}
