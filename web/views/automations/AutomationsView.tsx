// The automations of the open board: the rule list with switches and delete, the quick dialog,
// the gallery of ready-made rules and the rule editor.
import { useState } from 'react';
import { useBoard } from '../../board/board';
import type { Automation } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import { confirm } from '../../ui/Dialog';
import { Icon, IconLabel } from '../../ui/Icon';
import { is_signed_in } from '../../team-server/serverTransport';
import type { Draft } from './draft';
import { Gallery } from './Gallery';
import { QuickDialog } from './QuickDialog';
import { RuleEditor } from './RuleEditor';
import { describeRule, isRetired } from './vocabulary';
import './automations.css';

const st = () => useBoard.getState();
const say = (t: string) => st().say(t);

/** The text a run answer counts: the length of its fired list, else none. */
function firedLength(answer: unknown): number {
  const fired = (answer as { fired?: unknown } | null)?.fired;
  return Array.isArray(fired) ? fired.length : 0;
}

// The local backend stores milliseconds; a team server's sweep time arrives in seconds.
export function lastRunMs(v: number): number {
  return Math.abs(v) < 100_000_000_000 ? v * 1000 : v;
}

export function ranLine(rule: Pick<Automation, 'run_count' | 'last_run'>): string {
  const n = typeof rule.run_count === 'number' ? rule.run_count : 0;
  let out = ` · ran ${n} time${n === 1 ? '' : 's'}`;
  if (typeof rule.last_run === 'number') {
    out += ` · last ${new Date(lastRunMs(rule.last_run)).toLocaleString('en-GB')}`;
  }
  return out;
}

type Editing = { rule: Automation | null; start?: Draft } | null;

export function AutomationsView() {
  const bundle = useBoard((s) => s.bundle);
  const boardId = useBoard((s) => s.boardId);
  const [quick, setQuick] = useState(false);
  const [gallery, setGallery] = useState(false);
  const [editing, setEditing] = useState<Editing>(null);
  if (!bundle || !boardId) return null;
  const columns = bundle.columns;
  const rules = bundle.automations ?? [];
  const on = rules.filter((r) => r.enabled === 1).length;

  const nameOf = (r: Automation) =>
    r.name || describeRule(r.trigger, r.conditions, r.actions, columns, bundle.people);

  const toggle = async (r: Automation) => {
    const name = `“${nameOf(r)}”`;
    const next = r.enabled === 1 ? 0 : 1;
    try {
      await api.toggleAutomation(r.id, next);
    } catch (e) {
      say(errorText(e));
      return;
    }
    if (next === 0) {
      await st().refresh();
      say(`${name} paused`);
      return;
    }
    // A date that has already arrived fires now rather than at the next sweep.
    let n = 0;
    for (const run of [api.runTimeAutomations, api.runDateAutomations]) {
      try {
        n += firedLength(await run(boardId));
      } catch {
        // the sweep will try again
      }
    }
    await st().refresh();
    say(
      n > 0
        ? `${name} on — ran ${n} action${n === 1 ? '' : 's'}`
        : `${name} is on and watching for changes`,
    );
  };

  const remove = async (r: Automation) => {
    const yes = await confirm(`Delete “${nameOf(r)}”?`, { confirmText: 'Delete', danger: true });
    if (!yes) return;
    try {
      await api.deleteAutomation(r.id);
    } catch (e) {
      say(errorText(e));
      return;
    }
    await st().refresh();
    say('Automation deleted');
  };

  const signedIn = is_signed_in();

  return (
    <section className="au-view" data-view-module="AutomationsView">
      <header className="au-head">
        <div>
          <h2 className="au-title">Automations for this project</h2>
          <p className="au-sub">Rules only run on {bundle.board.name || 'this project'}.</p>
        </div>
        <button type="button" className="btn btn-primary" onClick={() => setQuick(true)}>
          <IconLabel text="＋ New automation" />
        </button>
      </header>

      <ul className="au-list" aria-label="Automations">
        {rules.length === 0 ? <li className="au-empty">No automations yet.</li> : null}
        {rules.map((r) => {
          const sentence = describeRule(r.trigger, r.conditions, r.actions, columns, bundle.people);
          const retired = Array.isArray(r.actions) && r.actions.some(isRetired);
          return (
            <li key={r.id} className={r.enabled === 1 ? 'au-rule' : 'au-rule au-off'}>
              <span className="au-bolt" aria-hidden="true">
                <Icon name="bolt" />
              </span>
              <button
                type="button"
                className="au-rule-text"
                title="Click to edit this rule"
                onClick={() => setEditing({ rule: r })}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setEditing({ rule: r });
                }}
              >
                <span className="au-rule-name">
                  {r.name || sentence}
                  {retired ? <span className="au-tag au-tag-warn">retired action</span> : null}
                </span>
                <span className="au-rule-line">
                  {sentence}
                  {ranLine(r)}
                </span>
              </button>
              <button
                type="button"
                role="switch"
                aria-checked={r.enabled === 1}
                className="au-switch"
                title={r.enabled === 1 ? 'Switch off' : 'Switch on'}
                onClick={() => void toggle(r)}
              >
                <span className="au-knob" />
              </button>
              <button
                type="button"
                className="au-icon-btn"
                title="Delete"
                aria-label="Delete"
                onClick={() => void remove(r)}
              >
                <Icon name="trash" />
              </button>
            </li>
          );
        })}
      </ul>

      <div className="au-below">
        <button type="button" className="btn" onClick={() => setGallery(true)}>
          📚 Browse ready-made rules
        </button>
        {rules.length > 0 ? (
          <span className="au-count">
            {on} of {rules.length} switched on · Click a rule to edit it.
          </span>
        ) : null}
      </div>

      <aside className="au-note">
        {signedIn ? (
          <>
            <strong>Running on your server</strong>
            <p>
              Time-based rules (a date arriving, an item sitting unchanged) are checked by the
              server every few minutes, so they fire even when nobody has Velora open. Each rule
              fires once per occasion.
            </p>
          </>
        ) : (
          <>
            <strong>Running on this computer</strong>
            <p>
              Rules run inside this app, so a rule that waits for a date only fires while Velora is
              open on this computer. Close the app and nothing is checked until you open it again.
              The Company edition moves this onto a server so it keeps running without you.
            </p>
          </>
        )}
      </aside>

      {quick ? (
        <QuickDialog
          bundle={bundle}
          boardId={boardId}
          onClose={() => setQuick(false)}
          onMore={(start) => {
            setQuick(false);
            setEditing({ rule: null, start });
          }}
        />
      ) : null}
      {gallery ? (
        <Gallery bundle={bundle} boardId={boardId} onClose={() => setGallery(false)} />
      ) : null}
      {editing ? (
        <RuleEditor
          key={editing.rule?.id ?? 'new'}
          bundle={bundle}
          boardId={boardId}
          rule={editing.rule}
          start={editing.start}
          signedIn={signedIn}
          onClose={() => setEditing(null)}
        />
      ) : null}
    </section>
  );
}
