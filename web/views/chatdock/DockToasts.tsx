// The dock's toast column, drawn apart from the dock: a message's toast renders this column
// alone, in a fixed box the page around it never lays out again.
import { memo, useEffect, useState } from 'react';
import { Avatar } from '../../ui/Avatar';
import type { ToastPlace } from './geometry';
import type { DockToast, ToastList } from './toasts';

const samePlace = (a: ToastPlace, b: ToastPlace) =>
  a.left === b.left &&
  a.top === b.top &&
  a.width === b.width &&
  a.height === b.height &&
  a.fromEnd === b.fromEnd;

export const DockToasts = memo(
  function DockToasts(props: {
    toasts: ToastList;
    place: ToastPlace;
    onOpen: (t: DockToast) => void;
  }) {
    const { place, onOpen } = props;
    // A plain state update, not an external store's: a store's change renders at once, one
    // message at a time, where a burst of messages should render together.
    const [toasts, setToasts] = useState(props.toasts.current);
    useEffect(() => {
      const follow = () => setToasts(props.toasts.current());
      follow();
      return props.toasts.subscribe(follow);
    }, [props.toasts]);
    if (toasts.length === 0) return null;
    return (
      <div
        className={'dock-toasts' + (place.fromEnd ? ' from-end' : '')}
        style={{ left: place.left, top: place.top, width: place.width, height: place.height }}
      >
        {toasts.map((t) => (
          <Toast key={t.id} toast={t} onOpen={onOpen} />
        ))}
      </div>
    );
  },
  (a, b) => a.toasts === b.toasts && a.onOpen === b.onOpen && samePlace(a.place, b.place),
);

// A toast stays as drawn while others come and go beside it.
const Toast = memo(function Toast(props: { toast: DockToast; onOpen: (t: DockToast) => void }) {
  const { toast: t, onOpen } = props;
  return (
    <button type="button" className="dock-toast" onClick={() => onOpen(t)}>
      <Avatar name={t.author} id={t.authorId} src={t.avatar} size={28} />
      <span className="dock-toast-body">
        <b>{t.author}</b>
        <span className="dock-toast-text">{t.text}</span>
      </span>
    </button>
  );
});
