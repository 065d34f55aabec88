// A person as a round picture or their initials, with a presence dot when asked. Pictures pass
// the team client's picture rule, so a stored address cannot make the page call elsewhere.
import { memo, useCallback, useEffect, useSyncExternalStore } from 'react';
import { hashed_color, initials, person_color } from '../team-server/routing/colors';
import { safe_picture } from '../team-server/pictureRule';
import {
  PRESENCE_LOOKS,
  type Presence,
  lookup_presence,
  presence_map_size,
  refresh_presence,
  watch_presence,
} from '../team-server/presence';

export interface AvatarProps {
  name: string;
  id?: string | null;
  color?: string | null;
  src?: string | null;
  size?: number;
  /** A presence to show as given. */
  presence?: Presence;
  /** Look the person's presence up in the page's presence map. */
  showPresence?: boolean;
  className?: string;
}

export function avatarColor(name: string, id?: string | null, color?: string | null): string {
  if (id) return person_color({ id, color });
  if (color) return person_color({ id: name, color });
  return hashed_color(name);
}

export const avatarInitials = initials;

const noSubscription = () => () => undefined;

/**
 * The person's presence from the page's map while `active`. An avatar is told of, and redraws
 * for, its own person's changes only: a reading of thousands touches only the avatars it changed.
 */
export function usePresenceOf(
  active: boolean,
  id?: string | null,
  name?: string | null,
): Presence | undefined {
  useEffect(() => {
    if (active && presence_map_size() === 0) void refresh_presence();
  }, [active]);
  const watch = useCallback(
    (fn: () => void) => (active ? watch_presence(id, name, fn) : noSubscription()),
    [active, id, name],
  );
  return useSyncExternalStore(watch, () => (active ? lookup_presence(id, name) : undefined));
}

// The picture or initials: unchanged when only the presence does.
const Face = memo(function Face({
  name,
  id,
  color,
  picture,
}: {
  name: string;
  id?: string | null;
  color?: string | null;
  picture: string | null;
}) {
  return picture ? (
    <img className="ui-avatar-img" src={picture} alt="" draggable={false} />
  ) : (
    <span className="ui-avatar-initials" style={{ background: avatarColor(name, id, color) }}>
      {avatarInitials(name)}
    </span>
  );
});

export function Avatar({
  name,
  id,
  color,
  src,
  size = 28,
  presence,
  showPresence = false,
  className,
}: AvatarProps) {
  const looked = usePresenceOf(showPresence && presence === undefined, id, name);
  const shown: Presence | undefined =
    presence ?? (showPresence ? (looked ?? 'offline') : undefined);
  const picture = safe_picture(src);
  const title = shown ? `${name} · ${PRESENCE_LOOKS[shown].label}` : name;
  const dot = Math.max(8, Math.round(size * 0.3));
  return (
    <span
      className={'ui-avatar' + (className ? ' ' + className : '')}
      title={title}
      style={{ width: size, height: size, fontSize: Math.max(9, Math.round(size * 0.4)) }}
      data-presence={shown}
    >
      <Face name={name} id={id} color={color} picture={picture} />
      {shown && (
        <span
          className="ui-avatar-dot"
          aria-label={PRESENCE_LOOKS[shown].label}
          style={{ width: dot, height: dot, background: PRESENCE_LOOKS[shown].color }}
        />
      )}
    </span>
  );
}

export default Avatar;
