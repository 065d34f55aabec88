// A bulletin page's list: loaded as the page shows and refreshed with the bulletin, with the
// reason of a failed load.
import { useCallback, useState, type Dispatch, type SetStateAction } from 'react';
import { useBulletinRefresh } from './useBulletinRefresh';

export const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function useBulletinList<T>(fetchList: () => Promise<T>): {
  data: T | null;
  loadError: string;
  setLoadError: Dispatch<SetStateAction<string>>;
  load: () => Promise<void>;
} {
  const [data, setData] = useState<T | null>(null);
  const [loadError, setLoadError] = useState('');
  const load = useCallback(async () => {
    try {
      setData(await fetchList());
      setLoadError('');
    } catch (e) {
      setLoadError(messageOf(e));
    }
  }, [fetchList]);
  useBulletinRefresh(load);
  return { data, loadError, setLoadError, load };
}
