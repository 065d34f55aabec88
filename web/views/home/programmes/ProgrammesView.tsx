// The Programmes page: the list of programmes (cards, table, archive, new programme) or, with
// one open, that programme's page; and the home page's card of programme cards.
import { Glyph, IconLabel } from '../../../ui/Icon';
import { useEffect, useState, type ReactNode } from 'react';
import { create } from 'zustand';
import { useBoard } from '../../../board/board';
import type { Id } from '../../../board/types';
import { api } from '../../../ipc/ipc';
import { confirm, prompt } from '../../../ui/Dialog';
import type { RaidEntry } from '../../raid/logic';
import { ProjectChooser } from './Chooser';
import { ProgrammeCards, ProgrammeTable, type Shown } from './ProgrammeCards';
import { ProgrammePage } from './ProgrammePage';
import { deleteText, plural, programmeFigures, type Programme, type ProjectFacts } from './figures';
import { readLocalMoney, requestOpen, takeOpenRequest } from './storage';
import { activeProgrammes, followProgrammeEvents, saveRecord, useProgrammes } from './store';
import './programmes.css';

/** The loaded projects and their RAID entries, from the home view's loader. */
export interface ProgrammeData {
  projects: readonly ProjectFacts[];
  raid: ReadonlyMap<Id, readonly RaidEntry[]>;
  /** True once the first load has ended. */
  ready: boolean;
}

export function useProgrammeList(): Programme[] {
  const list = useProgrammes((s) => s.list);
  useEffect(() => {
    void useProgrammes.getState().load();
    return followProgrammeEvents();
  }, []);
  return list;
}

/** Each active programme with its figures, in list order. */
export function shownProgrammes(
  list: readonly Programme[],
  projects: readonly ProjectFacts[],
  now: number,
): Shown[] {
  return activeProgrammes(list).map((p, i) => ({
    programme: p,
    figures: programmeFigures(p, i, projects, readLocalMoney(p.id), now),
  }));
}

/** Asks for a name and saves a programme without projects; its id, or null. */
async function newProgramme(): Promise<Id | null> {
  const name = await prompt('New programme', '', {
    label: 'Programme name',
    placeholder: 'e.g. Northern Region Rollout',
    confirmText: 'Create programme',
  });
  // A blank name goes to the backend, whose refusal shows above the page.
  if (name === null) return null;
  const r = await useProgrammes
    .getState()
    .change(() => api.programmeSave({ name, board_ids: [] }) as Promise<unknown>);
  return r.ok && typeof r.value === 'string' ? r.value : null;
}

// The programme open on the Programmes page; none while the page is not shown.
const useOpenProgramme = create<{ id: Id | null }>(() => ({ id: null }));
const setOpenId = (id: Id | null) => useOpenProgramme.setState({ id });

/** Opens a programme on the Programmes page, from elsewhere or from the page itself. */
export function openProgramme(id: Id): void {
  requestOpen(id);
  setOpenId(id);
  useBoard.getState().setView('portfolio');
}

function Archived({ list }: { list: Programme[] }) {
  const busy = useProgrammes((s) => s.busy);
  const change = useProgrammes((s) => s.change);
  const remove = async (p: Programme) => {
    const ok = await confirm('Delete this programme?', {
      body: deleteText(p.name, p.board_ids.length),
      confirmText: 'Delete programme',
      danger: true,
    });
    if (ok) await change(() => api.programmeDelete(p.id));
  };
  return (
    <section className="pg-panel" data-testid="archived-programmes">
      <div className="pg-panel-head">
        <h3>Archived programmes</h3>
        <span className="pg-count">{list.length}</span>
      </div>
      {list.length === 0 ? (
        <p className="pg-dim">Nothing archived. Use a programme’s ⋯ menu → Archive programme.</p>
      ) : (
        <ul className="pg-list">
          {list.map((p) => (
            <li key={p.id} data-programme={p.id}>
              <span className="pg-avatar">{(p.name.trim()[0] ?? '?').toUpperCase()}</span>
              <span className="pg-list-name">{p.name}</span>
              <span className="pg-dim">{plural(p.board_ids.length, 'project')} · archived</span>
              <button type="button" className="btn" disabled={busy} onClick={() => void remove(p)}>
                Delete
              </button>
              <button
                type="button"
                className="btn"
                disabled={busy}
                onClick={() => void change(() => api.programmeSetArchived(p.id, false))}
              >
                Restore
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function ProgrammesView(props: {
  data: ProgrammeData;
  now: number;
  /** The programme's card grid, in its own scope. */
  grid: (programme: Programme) => ReactNode;
}) {
  const list = useProgrammeList();
  const error = useProgrammes((s) => s.error);
  const busy = useProgrammes((s) => s.busy);
  const change = useProgrammes((s) => s.change);
  const openId = useOpenProgramme((s) => s.id);
  // The page opens on the programme asked for by the session key, else on the list.
  useEffect(() => {
    const asked = takeOpenRequest();
    if (asked) setOpenId(asked);
    return () => setOpenId(null);
  }, []);
  useEffect(() => {
    if (openId) takeOpenRequest();
  }, [openId]);
  const [choosing, setChoosing] = useState<Id | null>(null);
  const { projects } = props.data;
  const shown = shownProgrammes(list, projects, props.now);
  const open = shown.find((s) => s.programme.id === openId) ?? null;

  // A programme no longer active has no page: the list shows instead.

  const create = async () => {
    const id = await newProgramme();
    if (!id) return;
    setOpenId(id);
    setChoosing(id);
  };
  const chooser = choosing ? list.find((p) => p.id === choosing) : undefined;
  const chooserView = chooser ? (
    <ProjectChooser
      name={chooser.name}
      projects={projects}
      chosen={chooser.board_ids}
      busy={busy}
      onCancel={() => setChoosing(null)}
      onSave={(board_ids) => {
        setChoosing(null);
        void change(() => api.programmeSave(saveRecord(chooser, { board_ids })));
      }}
    />
  ) : null;
  const banner = error ? <div className="pg-error">{error}</div> : null;

  if (open) {
    return (
      <div className="pg">
        {banner}
        <ProgrammePage
          programme={open.programme}
          figures={open.figures}
          loaded={projects}
          raid={props.data.raid}
          now={props.now}
          onBack={() => setOpenId(null)}
          onChoose={() => setChoosing(open.programme.id)}
          grid={props.grid(open.programme)}
        />
        {chooserView}
      </div>
    );
  }

  const archived = list.filter((p) => p.archived);
  let body: ReactNode;
  if (props.data.ready && projects.length === 0) {
    body = (
      <div className="empty-state">
        <h2>No programmes yet</h2>
        <p>Create a project first, then group projects into a programme here.</p>
      </div>
    );
  } else {
    body = (
      <>
        {shown.length === 0 ? (
          <p className="pg-empty">
            No active programmes. Create one with “<Glyph of="＋" /> New programme”, then choose
            which projects it reports on.
          </p>
        ) : (
          <>
            <ProgrammeCards shown={shown} onOpen={setOpenId} />
            <ProgrammeTable
              shown={shown}
              onOpen={setOpenId}
              onNew={() => void create()}
              busy={busy}
            />
          </>
        )}
        <Archived list={archived} />
      </>
    );
  }
  return (
    <div className="pg">
      <div className="pg-head">
        <h2>Programmes</h2>
        <button
          type="button"
          className="btn btn-primary"
          disabled={busy}
          onClick={() => void create()}
        >
          New programme
        </button>
      </div>
      {banner}
      {body}
      {chooserView}
    </div>
  );
}

/** The home page's `programmes` card: the programme cards, "＋ New" and "View all ›". */
export function ProgrammesCard(props: { projects: readonly ProjectFacts[]; now: number }) {
  const list = useProgrammeList();
  const busy = useProgrammes((s) => s.busy);
  const shown = shownProgrammes(list, props.projects, props.now);
  const create = async () => {
    const id = await newProgramme();
    if (id) openProgramme(id);
  };
  return (
    <div className="pg-home-card">
      <div className="pg-panel-head">
        <span className="pg-grow" />
        <button type="button" className="btn" disabled={busy} onClick={() => void create()}>
          <IconLabel text="＋ New" />
        </button>
        <button
          type="button"
          className="pg-link"
          onClick={() => useBoard.getState().setView('portfolio')}
        >
          View all ›
        </button>
      </div>
      {shown.length === 0 ? (
        <p className="pg-dim">
          No programmes yet. Use <Glyph of="＋" /> New to group projects into a programme.
        </p>
      ) : (
        <ProgrammeCards shown={shown} onOpen={openProgramme} />
      )}
    </div>
  );
}
