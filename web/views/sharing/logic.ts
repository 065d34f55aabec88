// The sharing dialog's and the access chip's rules with no UI.
import type { ProjectMember, ProjectVisibility } from '../../team-server/projectMembers';
import { role_label } from '../../team-server/projectMembers';

export const VISIBILITIES: readonly {
  id: ProjectVisibility;
  icon: string;
  label: string;
  blurb: string;
  done: string;
}[] = [
  {
    id: 'private',
    icon: '🔒',
    label: 'Private',
    blurb: 'Only people added below',
    done: 'Now private. Only the people listed below can find this project.',
  },
  {
    id: 'workspace',
    icon: '👥',
    label: 'Workspace',
    blurb: 'Anyone in this workspace',
    done: 'Now visible to everyone in this workspace.',
  },
  {
    id: 'company',
    icon: '🏢',
    label: 'Everyone',
    blurb: 'Everyone in the company',
    done: 'Now visible to everyone in the company.',
  },
];

export const ROLE_CHOICES = ['viewer', 'editor', 'admin', 'owner'] as const;

export function as_visibility(v: string): ProjectVisibility {
  return v === 'private' || v === 'company' ? v : 'workspace';
}

/** Whether the member's role can be changed here: never the only owner's. */
export function role_editable(m: ProjectMember, members: readonly ProjectMember[]): boolean {
  return !(m.role === 'owner' && members.filter((x) => x.role === 'owner').length <= 1);
}

export function removal_body(m: ProjectMember, visibility: ProjectVisibility): string {
  if (visibility === 'private') return 'They will no longer be able to find or open this project.';
  return (
    'They lose the ' +
    role_label(m.role).toLowerCase() +
    ' access granted here. Because this project is not private they may still be able to view it. Set it to Private to restrict it to the people listed here.'
  );
}

export function member_initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean).slice(0, 2);
  return (
    words
      .map((w) => Array.from(w)[0])
      .join('')
      .toUpperCase() || '?'
  );
}

export type ChipState = 'idle' | 'pending' | 'sent';

export function chip_label(state: ChipState): string {
  return state === 'pending'
    ? 'Edit access requested'
    : state === 'sent'
      ? 'Request sent'
      : 'Request edit access';
}
