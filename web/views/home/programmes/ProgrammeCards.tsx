// Programme cards (home card and Programmes page) and the Programmes page's table.
import { IconLabel } from '../../../ui/Icon';
import { formatDate } from '../../../board/cells';
import { initials } from '../../dashboard/figures';
import {
  TONES,
  plural,
  shortMoney,
  type Programme,
  type ProgrammeFigures,
  type Tone,
} from './figures';
import { readHandTone } from './storage';

export interface Shown {
  programme: Programme;
  figures: ProgrammeFigures;
}

/** The hand-set status when there is one, else the worked-out tone. */
export function shownTone(s: Shown): Tone {
  return readHandTone(s.programme.id) ?? s.figures.tone;
}

export function StatusChip({ tone }: { tone: Tone }) {
  const t = TONES[tone];
  return (
    <span className="pg-chip" style={{ background: t.colour }}>
      {t.label}
    </span>
  );
}

function nextLine(f: ProgrammeFigures) {
  if (f.projects.length === 0)
    return <span className="pg-dim">Add projects to start reporting</span>;
  if (!f.next) return <span className="pg-dim">Nothing due</span>;
  const who = f.projects.length > 1 ? `${f.next.project.split(/\s+/)[0]} · ` : '';
  return (
    <>
      <span className="pg-next-name">
        Next: {who}
        {f.next.name}
      </span>
      <span className="pg-dim">{formatDate(f.next.t)}</span>
    </>
  );
}

export function ProgrammeCard({ shown, onOpen }: { shown: Shown; onOpen: (id: string) => void }) {
  const { programme: p, figures: f } = shown;
  const used = f.bud > 0 ? Math.min(100, (100 * f.spent) / f.bud) : 0;
  return (
    <button
      type="button"
      className="pg-card"
      style={{ borderTopColor: f.color }}
      onClick={() => onOpen(p.id)}
      data-programme={p.id}
    >
      <div className="pg-card-head">
        <span className="pg-card-name">{p.name}</span>
        <StatusChip tone={shownTone(shown)} />
      </div>
      <div className="pg-dim">
        {plural(f.projects.length, 'project')}
        {f.overdue > 0 ? ` · ${f.overdue} overdue` : ''}
      </div>
      <div className="pg-card-row">
        <span>Progress</span>
        <b>{f.pct}%</b>
      </div>
      <div className="pg-bar">
        <span style={{ width: `${f.pct}%`, background: f.color }} />
      </div>
      <div className="pg-card-row">
        <span>Budget</span>
        <b>{f.bud > 0 ? `${shortMoney(f.spent)} of ${shortMoney(f.bud)}` : 'Not set'}</b>
      </div>
      <div className="pg-bar">
        <span style={{ width: `${used}%` }} className={f.spent > f.bud ? 'over' : ''} />
      </div>
      <div className="pg-next">{nextLine(f)}</div>
      <div className="pg-people">
        {f.people.map((n) => (
          <span key={n} className="pg-avatar" title={n}>
            {initials(n)}
          </span>
        ))}
      </div>
    </button>
  );
}

export function ProgrammeCards(props: { shown: Shown[]; onOpen: (id: string) => void }) {
  return (
    <div className="pg-cards">
      {props.shown.map((s) => (
        <ProgrammeCard key={s.programme.id} shown={s} onOpen={props.onOpen} />
      ))}
    </div>
  );
}

export function ProgrammeTable(props: {
  shown: Shown[];
  onOpen: (id: string) => void;
  onNew: () => void;
  busy: boolean;
}) {
  return (
    <div className="pg-panel">
      <table className="pg-table">
        <thead>
          <tr>
            <th>Programme</th>
            <th>Status</th>
            <th>Projects</th>
            <th>Progress</th>
            <th>Budget used</th>
            <th>Overdue items</th>
          </tr>
        </thead>
        <tbody>
          {props.shown.map((s) => {
            const f = s.figures;
            return (
              <tr key={s.programme.id}>
                <td>
                  <button
                    type="button"
                    className="pg-link"
                    onClick={() => props.onOpen(s.programme.id)}
                  >
                    <span className="pg-dot" style={{ background: f.color }} />
                    {s.programme.name}
                  </button>
                </td>
                <td>
                  <StatusChip tone={shownTone(s)} />
                </td>
                <td>{f.projects.length}</td>
                <td>{f.pct}%</td>
                <td>{f.bud > 0 ? `${Math.round((100 * f.spent) / f.bud)}%` : '—'}</td>
                <td className={f.overdue > 0 ? 'pg-bad' : ''}>{f.overdue}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <button type="button" className="pg-new-tile" onClick={props.onNew} disabled={props.busy}>
        <IconLabel text="＋ New programme" />
      </button>
    </div>
  );
}
