// The project header's strip of member tiles with the privacy pill, which opens the sharing
// dialog. Working locally it shows the board's people, without roles or pill.
import { useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import { type ProjectMember, project_members, role_label } from '../../team-server/projectMembers';
import { current_board_visibility } from '../../team-server/routing/boardState';
import { is_signed_in } from '../../team-server/serverTransport';
import { personLook } from '../../ui/Avatar';
import { member_initials } from './logic';
import './sharing.css';

const PILLS: Record<string, { text: string; tip: string }> = {
  private: {
    text: '🔒 Private',
    tip: 'Private: only the people shown here can find or open this project.',
  },
  company: {
    text: '🌐 Everyone in company',
    tip: 'Anyone in the company can open this project, as well as the people shown here.',
  },
  workspace: {
    text: '🌐 Everyone in workspace',
    tip: 'Every member of this workspace can open this project, as well as the people shown here.',
  },
};

export function strip_title(count: number, visibility: string | null): string {
  return (
    count +
    (count === 1 ? ' person' : ' people') +
    ' added to this project' +
    (visibility && visibility !== 'private' ? ', plus everyone it is shared with' : '')
  );
}

export function MembersStrip() {
  const boardId = useBoard((s) => s.boardId);
  const bundle = useBoard((s) => s.bundle);
  const signedIn = is_signed_in();
  const [read, setRead] = useState<{ board: string; members: ProjectMember[] } | null>(null);
  const [loads, setLoads] = useState(0);

  useEffect(() => {
    const again = () => setLoads((n) => n + 1);
    window.addEventListener('velora:server-changed', again);
    window.addEventListener('velora:board-members-changed', again);
    return () => {
      window.removeEventListener('velora:server-changed', again);
      window.removeEventListener('velora:board-members-changed', again);
    };
  }, []);

  useEffect(() => {
    if (!signedIn || !boardId) return;
    let live = true;
    project_members(boardId).then(
      (r) => live && setRead({ board: boardId, members: r.members }),
      () => live && setRead({ board: boardId, members: [] }),
    );
    return () => {
      live = false;
    };
  }, [boardId, signedIn, loads]);

  if (!boardId || !bundle) return null;
  const members: ProjectMember[] = signedIn
    ? read?.board === boardId
      ? read.members
      : []
    : bundle.people.map((p) => ({ user_id: p.id, name: p.name, role: '' }));
  const visibility = signedIn ? current_board_visibility() || 'workspace' : null;
  const pill = visibility ? (PILLS[visibility] ?? PILLS.workspace) : null;
  // Nothing to show takes no room: an empty strip would still cost the actions a gap.
  if (!pill && members.length === 0) return null;
  const rest = members.slice(6);
  const open = () =>
    window.dispatchEvent(
      new CustomEvent('velora:open-project-permissions', {
        detail: {
          boardId,
          boardName: bundle.board.name || 'Project',
          icon: bundle.board.icon ?? '',
          visibility: visibility ?? '',
        },
      }),
    );
  return (
    <span className="share-strip" title={strip_title(members.length, visibility)}>
      {pill && (
        <button
          type="button"
          className="ui-pill share-pill"
          title={pill.tip + ' Click to change privacy or add people.'}
          onClick={open}
        >
          {pill.text}
        </button>
      )}
      <span className="share-tiles">
        {members.slice(0, 6).map((m) => (
          <span
            key={m.user_id}
            className="share-tile"
            style={personLook(m.name, m.user_id)}
            title={m.role ? m.name + ' — ' + role_label(m.role) : m.name}
          >
            {member_initials(m.name)}
          </span>
        ))}
        {rest.length > 0 && (
          <span className="share-tile share-rest" title={rest.map((m) => m.name).join(', ')}>
            +{rest.length}
          </span>
        )}
      </span>
    </span>
  );
}
