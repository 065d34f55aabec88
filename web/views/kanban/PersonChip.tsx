// A person on a card: their avatar, or their initials on their colour.
import type { Person } from '../../board/types';
import { personInitials } from './logic';

export function PersonChip({ person }: { person: Person }) {
  return (
    <span
      className="kb-person"
      title={person.name}
      style={person.color ? { background: person.color } : undefined}
    >
      {person.avatar || personInitials(person.name)}
    </span>
  );
}
