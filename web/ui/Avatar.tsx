// A person as a round picture or their initials, with a presence dot when asked. Pictures pass
// the team client's picture rule, so a stored address cannot make the page call elsewhere.
import { type RefObject, memo, useEffect, useLayoutEffect, useRef } from 'react';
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

/** The colours of a person's initials wherever they are drawn: the one rule above, so a person
 *  has the same colour on every screen (by their id whenever it is known). */
export function personLook(
  name: string,
  id?: string | null,
  color?: string | null,
): { background: string; color: string } {
  return { background: avatarColor(name, id, color), color: '#fff' };
}

/**
 * Keeps the presence drawn on the avatar `ref` holds: `shown` as the render drew it, and while
 * `lookup` the person's presence in the page's map. A reading of thousands tells only the
 * avatars it changed, and each writes its few attributes itself, so hundreds of avatars changing
 * at once cost no React render. After each commit the drawing is checked again: a render that
 * read the map before a change, or that React skipped because its own last props matched,
 * cannot leave another presence on screen.
 */
function usePresenceDrawing(
  ref: RefObject<HTMLSpanElement | null>,
  shown: Presence | undefined,
  lookup: boolean,
  id: string | null | undefined,
  name: string,
): void {
  // The presence on screen: a reading tells this avatar by id and by name, and the second
  // telling reads nothing back from the page.
  const drawn = useRef<string | null>(null);
  useEffect(() => {
    if (lookup && presence_map_size() === 0) void refresh_presence();
  }, [lookup]);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!shown || !el) return;
    drawn.current = el.getAttribute('data-presence');
    const want = lookup ? looked_up(id, name) : shown;
    if (drawn.current !== want) draw_presence(el, name, (drawn.current = want));
  });
  useLayoutEffect(() => {
    if (!lookup) return;
    return watch_presence(id, name, () => {
      const want = looked_up(id, name);
      if (ref.current && drawn.current !== want)
        draw_presence(ref.current, name, (drawn.current = want));
    });
  }, [ref, lookup, id, name]);
}

function looked_up(id?: string | null, name?: string | null): Presence {
  return lookup_presence(id, name) ?? 'offline';
}

function presence_title(name: string, shown: Presence | undefined): string {
  return shown ? `${name} · ${PRESENCE_LOOKS[shown].label}` : name;
}

// What the render draws for a presence, written straight onto a drawn avatar.
function draw_presence(el: HTMLSpanElement, name: string, shown: Presence): void {
  el.setAttribute('data-presence', shown);
  el.setAttribute('title', presence_title(name, shown));
  const dot = el.lastElementChild;
  if (dot?.className === 'ui-avatar-dot')
    dot.setAttribute('aria-label', PRESENCE_LOOKS[shown].label);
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
  const ref = useRef<HTMLSpanElement>(null);
  const lookup = showPresence && presence === undefined;
  const shown: Presence | undefined = presence ?? (lookup ? looked_up(id, name) : undefined);
  usePresenceDrawing(ref, shown, lookup, id, name);
  const picture = safe_picture(src);
  const dot = Math.max(8, Math.round(size * 0.3));
  return (
    <span
      ref={ref}
      className={'ui-avatar' + (className ? ' ' + className : '')}
      title={presence_title(name, shown)}
      style={{ width: size, height: size, fontSize: Math.max(9, Math.round(size * 0.4)) }}
      data-presence={shown}
    >
      <Face name={name} id={id} color={color} picture={picture} />
      {shown && (
        <span
          className="ui-avatar-dot"
          aria-label={PRESENCE_LOOKS[shown].label}
          style={{ width: dot, height: dot }}
        />
      )}
    </span>
  );
}

export default Avatar;
