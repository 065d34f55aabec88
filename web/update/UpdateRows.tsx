// The About tab's update rows: the version, a check by hand, the automatic-check switch and the
// last result. The settings dialog mounts this each time its About tab is shown.
import { useEffect, useState } from 'react';
import { api, errorText } from '../ipc/ipc';
import { openUpdateUrl } from './openUrl';
import type { UpdateInfo } from './updateText';
import './update.css';

export function UpdateRows() {
  const [version, setVersion] = useState<string | null>(null);
  const [auto, setAuto] = useState(true);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<UpdateInfo | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  useEffect(() => {
    let gone = false;
    api.appVersion().then(
      (v) => {
        const text = typeof v === 'string' ? v.trim() : '';
        if (!gone) setVersion(text || null);
      },
      () => {
        if (!gone) setVersion(null);
      },
    );
    api.getAutoUpdate().then(
      (on) => {
        if (!gone) setAuto(on !== false);
      },
      () => {
        if (!gone) setAuto(true);
      },
    );
    return () => {
      gone = true;
    };
  }, []);

  const check = async () => {
    setBusy(true);
    setMessage(null);
    try {
      const r = (await api.checkUpdate()) as UpdateInfo | null;
      if (r) {
        setResult(r);
      } else {
        setResult(null);
        setMessage('Update checks need the desktop app.');
      }
    } catch (e) {
      setResult(null);
      setMessage(errorText(e) || 'Could not check for updates.');
    }
    setBusy(false);
  };

  const switchAuto = async (on: boolean) => {
    const before = auto;
    setAuto(on);
    try {
      await api.setAutoUpdate(on);
    } catch {
      setAuto(before);
    }
  };

  return (
    <div className="upd-rows">
      <span className="upd-label">Release version</span>
      <span>v{version ?? '1.5.0'}</span>

      <span className="upd-label">Updates</span>
      <span className="upd-inline">
        <button type="button" className="btn" disabled={busy} onClick={() => void check()}>
          {busy ? 'Checking…' : 'Check for updates'}
        </button>
        {message ? (
          <span className="upd-error">{message}</span>
        ) : result && !result.available ? (
          <span className="upd-ok">✓ You’re on the latest version</span>
        ) : null}
      </span>

      <span className="upd-label">Automatic updates</span>
      <span>
        <label className="upd-inline">
          <input
            type="checkbox"
            checked={auto}
            onChange={(e) => void switchAuto(e.target.checked)}
          />
          Check for updates quietly when the app starts
        </label>
        <p className="upd-hint">
          {auto
            ? 'A new version is announced once; nothing downloads or installs on its own.'
            : 'Switched off. Velora makes no outbound connection at start-up. Use the button above to check by hand.'}
        </p>
      </span>

      {result?.available ? (
        <div className={result.mandatory ? 'upd-banner required' : 'upd-banner'}>
          <span className="upd-tag">
            {result.mandatory ? 'Required update' : 'Update available'}
          </span>
          <span>
            <b>v{result.latest}</b> · you have v{result.current}
          </span>
          {result.released ? <span>Released {result.released}</span> : null}
          {result.notes ? <p className="upd-text">{result.notes}</p> : null}
          <span className="upd-inline">
            <button
              type="button"
              className="btn btn-primary"
              onClick={() => void openUpdateUrl(result.url)}
            >
              Download v{result.latest}
            </button>
            {result.size > 0 ? <span>{(result.size / 1_048_576).toFixed(1)} MB</span> : null}
          </span>
          {result.sha256 ? <span className="upd-sha">SHA-256 {result.sha256}</span> : null}
          <span className="upd-hint">
            The download opens in your browser. Velora never downloads or runs an installer for you.
          </span>
        </div>
      ) : null}
    </div>
  );
}
