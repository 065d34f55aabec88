// The dialog that tells the user about a newer version. It only ever opens the download page.
import { useEffect, useState } from 'react';
import { api, onBackendEvent } from '../ipc/ipc';
import { openUpdateUrl } from './openUrl';
import {
  readSkipped,
  releaseNotes,
  shouldOffer,
  sizeText,
  writeSkipped,
  type UpdateInfo,
} from './updateText';
import './update.css';

export function ReleaseNotesBody({ notes }: { notes: string }) {
  const r = releaseNotes(notes);
  if (r.kind === 'none') {
    return <p className="upd-none">No release notes were published for this version.</p>;
  }
  if (r.kind === 'list') {
    return (
      <ul className="upd-notes">
        {r.lines.map((l, i) => (
          <li key={i}>{l}</li>
        ))}
      </ul>
    );
  }
  return (
    <div className="upd-notes">
      {r.lines.map((l, i) => (
        <p key={i}>{l}</p>
      ))}
    </div>
  );
}

export function UpdateNotice() {
  const [info, setInfo] = useState<UpdateInfo | null>(null);

  useEffect(() => {
    let gone = false;
    const offer = (record: unknown) => {
      if (!gone && shouldOffer(record, readSkipped())) setInfo(record);
    };
    void (async () => {
      try {
        if ((await api.getAutoUpdate()) === false) return;
        offer(await api.checkUpdate());
      } catch {
        // a failed check stays silent
      }
    })();
    let unlisten: (() => void) | null = null;
    void onBackendEvent('update-available', offer).then((off) => {
      if (gone) off();
      else unlisten = off;
    });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  if (!info) return null;
  const size = sizeText(info.size);
  const close = () => setInfo(null);
  return (
    <div className="upd-backdrop" role="presentation">
      <div className="upd-card" role="dialog" aria-modal="true" aria-labelledby="upd-title">
        <div className="upd-head">
          <span className="upd-badge" aria-hidden="true">
            ⬆
          </span>
          <div>
            <h2 id="upd-title">
              {info.mandatory ? 'Required update available' : 'Update available'}
            </h2>
            <div className="upd-line">
              Version <b>{info.latest}</b>
              {'  ·  '}you have {info.current}
              {info.released ? ` · released ${info.released}` : ''}
              {size ? ` · ${size}` : ''}
            </div>
          </div>
        </div>
        <div className="upd-body">
          <h3>What’s new in {info.latest}</h3>
          <ReleaseNotesBody notes={info.notes} />
          {info.mandatory ? (
            <p className="upd-warn">
              This release fixes an issue that affects correctness or security. Please install it as
              soon as you can.
            </p>
          ) : null}
          <p className="upd-fine">
            Your projects are untouched by updating, and nothing is downloaded or installed
            automatically — this opens the download page in your browser so you stay in control.
          </p>
        </div>
        <div className="upd-actions">
          {!info.mandatory ? (
            <button
              type="button"
              className="btn upd-quiet"
              onClick={() => {
                writeSkipped(info.latest);
                close();
              }}
            >
              Skip this version
            </button>
          ) : null}
          <span className="upd-gap" />
          <button type="button" className="btn" onClick={close}>
            Later
          </button>
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => {
              void openUpdateUrl(info.url);
              close();
            }}
          >
            Get the update
          </button>
        </div>
      </div>
    </div>
  );
}
