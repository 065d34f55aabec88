// Settings → Privacy & data, for team administrators: the tools that destroy data for good,
// each behind a confirmation, with the counts of what went.
import { useState } from 'react';
import { useBoard } from '../../board/board';
import type { Person } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import { confirm } from '../../ui/Dialog';

type Counts = Record<string, unknown>;

const count = (answer: unknown, key: string): number => {
  const n = (answer as Counts | null)?.[key];
  return typeof n === 'number' ? n : 0;
};

export function purgeLine(answer: unknown): string {
  return (
    `Erased ${count(answer, 'items')} item(s), ${count(answer, 'boards')} project(s), ` +
    `${count(answer, 'audit_entries')} history entr(ies) and ${count(answer, 'index_rows')} ` +
    'index row(s).'
  );
}

export function eraseLine(answer: unknown): string {
  return (
    `Erased. Unassigned from ${count(answer, 'cells_scrubbed')} cell(s), ` +
    `${count(answer, 'audit_entries')} history entr(ies) removed.`
  );
}

const NO_PEOPLE: Person[] = [];

export function PrivacyTab() {
  const people = useBoard((s) => s.bundle?.people ?? NO_PEOPLE);
  const [busy, setBusy] = useState<'purge' | 'erase' | null>(null);
  const [chosen, setChosen] = useState('');
  const [result, setResult] = useState<{ text: string; error: boolean } | null>(null);

  const run = async (which: 'purge' | 'erase', work: () => Promise<string>) => {
    setBusy(which);
    setResult(null);
    try {
      const text = await work();
      await useBoard.getState().refresh();
      setResult({ text, error: false });
    } catch (e) {
      setResult({ text: 'Could not complete: ' + errorText(e), error: true });
    } finally {
      setBusy(null);
    }
  };

  const purge = async () => {
    const yes = await confirm('Permanently destroy deleted data?', {
      body: 'This cannot be undone. Deleted items, their activity history and their search entries will be erased from every project.',
      confirmText: 'Erase for good',
      danger: true,
    });
    if (yes) await run('purge', async () => purgeLine(await api.purgeDeleted()));
  };

  const erase = async () => {
    const person = people.find((p) => p.id === chosen);
    if (!person) return;
    const yes = await confirm(`Erase ${person.name || 'this person'}?`, {
      body: 'This cannot be undone. They will be unassigned everywhere and their activity history will be destroyed.',
      confirmText: 'Erase for good',
      danger: true,
    });
    if (!yes) return;
    await run('erase', async () => {
      const answer = await api.erasePerson(person.id);
      setChosen('');
      return eraseLine(answer);
    });
  };

  return (
    <section className="st-panel">
      <h2>Privacy &amp; data</h2>
      <p className="st-muted">
        Company data is held on this deployment’s server, not on individual computers. There is no
        telemetry. Deleting an item normally moves it to the recycle bin and keeps the old value in
        the activity history so it can be undone — useful day to day, but it is <b>not</b> erasure.
        The tools below destroy data for good.
      </p>

      <h3>Permanently destroy deleted data</h3>
      <p className="st-muted">
        Empties the recycle bin across every project, removes the matching search index and activity
        history, then rewrites the database file so the freed space cannot be recovered.
      </p>
      <div className="st-row">
        <button
          type="button"
          className="btn btn-danger"
          disabled={busy !== null}
          onClick={() => void purge()}
        >
          {busy === 'purge' ? 'Working…' : '🗑 Erase deleted data for good'}
        </button>
      </div>

      <h3>Erase one person (right to erasure)</h3>
      <p className="st-muted">
        Removes someone from this project’s people list, unassigns them from every item, deletes
        their logged time and destroys activity history naming them.
      </p>
      <div className="st-row">
        <select
          className="st-input"
          aria-label="Person to erase"
          value={chosen}
          onChange={(e) => setChosen(e.target.value)}
        >
          <option value="">Choose a person…</option>
          {people.map((p) => (
            <option key={p.id} value={p.id}>
              {p.email ? `${p.name} — ${p.email}` : p.name}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="btn btn-danger"
          disabled={busy !== null || !chosen}
          onClick={() => void erase()}
        >
          {busy === 'erase' ? 'Working…' : 'Erase person'}
        </button>
      </div>

      {result ? (
        <p className={result.error ? 'st-banner st-error' : 'st-banner st-ok'} role="status">
          {result.text}
        </p>
      ) : null}

      <p className="st-muted">
        Keep a signed backup before erasing if you have a contractual duty to retain records.
        Erasure does not reach copies you exported yourself (PDF, CSV, .velora archives) or your own
        device backups.
      </p>
    </section>
  );
}
