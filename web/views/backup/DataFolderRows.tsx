// The About tab's data-folder rows: where the application keeps its folder and its database.
import { useEffect, useState } from 'react';
import { api } from '../../ipc/ipc';

function CopyRow({ label, value }: { label: string; value: string }) {
  return (
    <tr>
      <th>{label}</th>
      <td className="st-path">{value || 'Locating…'}</td>
      <td>
        <button
          type="button"
          className="btn"
          aria-label={`Copy ${label.toLowerCase()}`}
          disabled={!value}
          onClick={() => void navigator.clipboard?.writeText(value).catch(() => {})}
        >
          Copy
        </button>
      </td>
    </tr>
  );
}

/** Two rows of the About table; a failed look-up leaves them locating. */
export function DataFolderRows() {
  const [dirs, setDirs] = useState<{ folder: string; database: string }>({
    folder: '',
    database: '',
  });
  useEffect(() => {
    let live = true;
    api.dataDir().then(
      (d) => {
        const r = (d ?? {}) as Record<string, unknown>;
        if (!live) return;
        setDirs({
          folder: typeof r.folder === 'string' ? r.folder : '',
          database: typeof r.database === 'string' ? r.database : '',
        });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return (
    <>
      <CopyRow label="Data folder" value={dirs.folder} />
      <CopyRow label="Database file" value={dirs.database} />
    </>
  );
}
