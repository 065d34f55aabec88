// One programme's own page: banner, status, tiles, roadmap, projects, milestones, risks and the
// programme's own card grid.
import { Glyph, IconLabel } from '../../../ui/Icon';
import { useState, type ReactNode } from 'react';
import { formatDate } from '../../../board/cells';
import { coverBackground, getCover, useCover } from '../../../board/covers';
import type { Id } from '../../../board/types';
import { api } from '../../../ipc/ipc';
import { confirm, prompt } from '../../../ui/Dialog';
import { PopupMenu, type MenuEntry } from '../../../ui/Menu';
import { initials } from '../../dashboard/figures';
import type { RaidEntry } from '../../raid/logic';
import { openRisks } from '../stats';
import { StatusChip, shownTone } from './ProgrammeCards';
import { RoadmapChart } from './RoadmapChart';
import {
  TONES,
  deleteText,
  keyMilestones,
  latestDate,
  plural,
  riskChip,
  shortMoney,
  type HandTone,
  type Programme,
  type ProgrammeFigures,
  type ProjectFacts,
} from './figures';
import { writeHandTone } from './storage';
import './programmes.css';
import { saveRecord, useProgrammes } from './store';

type Menu = { kind: 'status' | 'add' | 'more'; x: number; y: number } | null;

export function openProject(boardId: Id): void {
  window.dispatchEvent(new CustomEvent('velora:open-item', { detail: { boardId } }));
}

function Section(props: {
  title: string;
  hint?: string;
  children: ReactNode;
  actions?: ReactNode;
}) {
  return (
    <section className="pg-panel">
      <div className="pg-panel-head">
        <h3>{props.title}</h3>
        {props.hint ? <span className="pg-dim">{props.hint}</span> : null}
        <span className="pg-grow" />
        {props.actions}
      </div>
      {props.children}
    </section>
  );
}

function Tile({ label, value }: { label: string; value: string }) {
  return (
    <div className="pg-tile">
      <div className="pg-tile-value">{value}</div>
      <div className="pg-tile-label">{label}</div>
    </div>
  );
}

export function ProgrammePage(props: {
  programme: Programme;
  figures: ProgrammeFigures;
  loaded: readonly ProjectFacts[];
  raid: ReadonlyMap<Id, readonly RaidEntry[]>;
  now: number;
  onBack: () => void;
  onChoose: () => void;
  grid: ReactNode;
}) {
  const { programme: p, figures: f } = props;
  const busy = useProgrammes((s) => s.busy);
  const change = useProgrammes((s) => s.change);
  const [menu, setMenu] = useState<Menu>(null);
  const [, redraw] = useState(0);
  const coverKey = `prog:${p.id}`;
  useCover(coverKey);
  const banner = coverBackground(
    getCover(coverKey, ''),
    `linear-gradient(120deg, ${f.color}, ${f.color}55)`,
  );
  const tone = shownTone({ programme: p, figures: f });
  const risks = openRisks(props.raid, p.board_ids);
  const milestones = keyMilestones(f.projects, props.now);
  const missing = props.loaded.filter((s) => !p.board_ids.includes(s.board.id));

  const setIds = (board_ids: Id[]) =>
    void change(() => api.programmeSave(saveRecord(p, { board_ids })));
  const pick = (kind: NonNullable<Menu>['kind']) => (e: React.MouseEvent) => {
    const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
    // Under the button, right edges aligned, kept inside the window.
    const x = Math.max(8, Math.min(r.right - 260, window.innerWidth - 268));
    setMenu({ kind, x, y: r.bottom + 4 });
  };
  const handTone = (t: HandTone | null) => {
    writeHandTone(p.id, t);
    redraw((n) => n + 1);
  };
  const rename = async () => {
    const name = await prompt('Rename programme', p.name, { confirmText: 'Rename' });
    // A blank name goes to the backend, whose refusal shows above the page.
    if (name === null) return;
    await change(() => api.programmeSave(saveRecord(p, { name })));
  };
  const archive = async () => {
    const r = await change(() => api.programmeSetArchived(p.id, true));
    if (r.ok) props.onBack();
  };
  const remove = async () => {
    const ok = await confirm('Delete this programme?', {
      body: deleteText(p.name, p.board_ids.length),
      confirmText: 'Delete programme',
      danger: true,
    });
    if (!ok) return;
    const r = await change(() => api.programmeDelete(p.id));
    if (r.ok) props.onBack();
  };

  const entries: MenuEntry[] =
    menu?.kind === 'status'
      ? [
          ...(['ok', 'risk', 'off'] as const).map((t) => ({
            icon: '●',
            label: TONES[t].label,
            run: () => handTone(t),
          })),
          { icon: 'refresh', label: 'Work it out from overdue items', run: () => handTone(null) },
        ]
      : menu?.kind === 'add'
        ? missing.length === 0
          ? [{ icon: '✓', label: 'Every project is already in this programme', run: () => {} }]
          : missing.map((s) => ({
              icon: s.board.icon || '📋',
              label: s.board.name,
              run: () => setIds([...p.board_ids, s.board.id]),
            }))
        : [
            { icon: '☑', label: 'Choose projects…', run: props.onChoose },
            { icon: '✎', label: 'Rename programme', run: () => void rename() },
            { icon: '🗄', label: 'Archive programme', run: () => void archive() },
            { icon: '🗑', label: 'Delete programme', danger: true, run: () => void remove() },
          ];

  return (
    <div className="pg-page" data-programme={p.id}>
      <header className="pg-banner" style={banner}>
        <div className="pg-banner-shade">
          <button type="button" className="pg-back" onClick={props.onBack}>
            Programmes ›
          </button>
          <h2 className="pg-title">{p.name}</h2>
          <p className="pg-sub">
            {p.description || `${plural(f.projects.length, 'project')} in this programme`}
          </p>
          <div className="pg-banner-actions">
            <button
              type="button"
              className="pg-chip-button"
              onClick={pick('status')}
              aria-label="Programme status"
            >
              <StatusChip tone={tone} /> <Glyph of="▾" />
            </button>
            <span className="pg-grow" />
            <button type="button" className="btn" disabled={busy} onClick={pick('add')}>
              <IconLabel text="＋ Add project" />
            </button>
            <button
              type="button"
              className="btn"
              disabled={busy}
              aria-label="Programme menu"
              onClick={pick('more')}
            >
              <Glyph of="⋯" />
            </button>
          </div>
        </div>
      </header>
      {menu ? (
        <PopupMenu
          title={menu.kind === 'status' ? 'Status' : menu.kind === 'add' ? 'Add project' : p.name}
          style={{ position: 'fixed', left: menu.x, top: menu.y, width: 260, zIndex: 900 }}
          onClose={() => setMenu(null)}
          entries={entries}
        />
      ) : null}

      <div className="pg-tiles">
        <Tile label="Projects" value={String(f.projects.length)} />
        <Tile label="Complete" value={`${f.pct}%`} />
        <Tile
          label="Budget used"
          value={f.bud > 0 ? `${shortMoney(f.spent)} / ${shortMoney(f.bud)}` : 'Not set'}
        />
        <Tile label="Open risks" value={String(risks.length)} />
      </div>

      <Section title="Roadmap">
        {f.projects.length === 0 ? (
          <p className="pg-dim">No projects yet — use Add project.</p>
        ) : (
          <RoadmapChart projects={f.projects} now={props.now} colour={f.color} />
        )}
      </Section>

      <Section title="Projects">
        {f.projects.length === 0 ? (
          <p className="pg-dim">
            No projects yet — use <Glyph of="＋" /> Add project.
          </p>
        ) : (
          <table className="pg-table">
            <thead>
              <tr>
                <th>Project</th>
                <th>Progress</th>
                <th>Finish</th>
                <th>Team</th>
                <th aria-label="Remove" />
              </tr>
            </thead>
            <tbody>
              {f.projects.map((s) => {
                const finish = latestDate(s);
                return (
                  <tr key={s.board.id} data-project={s.board.id}>
                    <td>
                      <button
                        type="button"
                        className="pg-link"
                        onClick={() => openProject(s.board.id)}
                      >
                        <span
                          className="pg-avatar"
                          style={{ background: s.board.color || f.color }}
                        >
                          {initials(s.board.name)}
                        </span>
                        {s.board.name}
                      </button>
                    </td>
                    <td>
                      <span className="pg-bar pg-bar-inline">
                        <span style={{ width: `${s.pct}%`, background: f.color }} />
                      </span>{' '}
                      {s.pct}%
                    </td>
                    <td>{finish === null ? '—' : formatDate(finish)}</td>
                    <td>
                      {s.people.slice(0, 4).map(([n]) => (
                        <span key={n} className="pg-avatar small" title={n}>
                          {initials(n)}
                        </span>
                      ))}
                    </td>
                    <td>
                      <button
                        type="button"
                        className="btn"
                        disabled={busy}
                        onClick={() => setIds(p.board_ids.filter((id) => id !== s.board.id))}
                      >
                        Remove
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </Section>

      <div className="pg-two">
        <Section title="Key milestones">
          {milestones.length === 0 ? (
            <p className="pg-dim">
              Mark items as key milestones (Shift+right-click a timeline bar) to see them here.
            </p>
          ) : (
            <ul className="pg-list">
              {milestones.map((m) => (
                <li key={m.id}>
                  <span
                    className={m.reached ? 'pg-diamond static reached' : 'pg-diamond static'}
                    style={m.reached ? undefined : { background: f.color }}
                  />
                  <span className="pg-list-name">{m.name}</span>
                  <span className="pg-dim">{m.project}</span>
                  <span className="pg-dim">{formatDate(m.t)}</span>
                </li>
              ))}
            </ul>
          )}
        </Section>
        <Section title="Programme risks">
          {risks.length === 0 ? (
            <p className="pg-dim">No open risks in these projects’ RAID logs.</p>
          ) : (
            <ul className="pg-list">
              {risks.slice(0, 6).map((r) => {
                const chip = riskChip(r.severity);
                return (
                  <li key={r.entry.id}>
                    <span className="pg-chip" style={{ background: chip.colour }}>
                      {chip.label}
                    </span>
                    <span className="pg-list-name">{r.entry.title}</span>
                    {r.entry.owner ? (
                      <span className="pg-avatar small" title={r.entry.owner}>
                        {initials(r.entry.owner)}
                      </span>
                    ) : null}
                  </li>
                );
              })}
            </ul>
          )}
        </Section>
      </div>

      <Section title="Programme dashboard" hint="Your own widgets for this programme">
        {props.grid}
      </Section>
    </div>
  );
}
