// The avatar at the right of the header and its menu: who is signed in, the theme swatches,
// the profile, settings, team administration and sign-out; signed out, the way to sign in.
import { Suspense, lazy, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useBoard } from '../../board/board';
import {
  is_admin_user,
  is_signed_in,
  refresh_current_user,
  safe_picture,
  sign_out,
  stored_user,
  useGate,
  type ServerUser,
} from '../../team-server/serverTransport';
import { personLook } from '../../ui/Avatar';
import { DialogFrame } from '../../ui/DialogFrame';
import { Icon, type IconName } from '../../ui/Icon';
import { THEMES } from '../../ui/themes';
import { may_sign_out } from '../offline/signOutCheck';
import { emailLine, firstWord, menuInitials, signedInAs, swatchBackground } from './logic';
import './usermenu.css';

const AccountView = lazy(() =>
  import('../account/AccountView').then((m) => ({ default: m.AccountView })),
);
const AdminView = lazy(() => import('../admin/AdminView').then((m) => ({ default: m.AdminView })));
const TeamServerView = lazy(() =>
  import('../teamserver/TeamServerView').then((m) => ({ default: m.TeamServerView })),
);

type Modal = 'account' | 'admin' | 'teamserver';
const MODAL_TITLE: Record<Modal, string> = {
  account: 'My account',
  admin: 'Team administration',
  teamserver: 'Team server',
};

export function Avatar({ user, size }: { user: ServerUser; size: 'sm' | 'lg' }) {
  const picture = safe_picture(user.avatar);
  return picture ? (
    <img className={'um-avatar um-' + size} src={picture} alt="" />
  ) : (
    <span
      className={'um-avatar um-' + size}
      aria-hidden
      style={personLook(user.name || user.email || '', user.id)}
    >
      {menuInitials(user.name, user.email)}
    </span>
  );
}

function useMenuUser(): ServerUser | null {
  const gateUser = useGate((s) => s.user);
  const [latest, setLatest] = useState<ServerUser | null>(null);
  useEffect(() => {
    if (!is_signed_in()) return;
    let live = true;
    refresh_current_user().then(
      (u) => live && setLatest(u),
      () => {},
    );
    const onProfile = (e: Event) => {
      const u = (e as CustomEvent<ServerUser | null>).detail;
      if (u && typeof u === 'object') setLatest(u);
    };
    window.addEventListener('velora:profile-changed', onProfile);
    return () => {
      live = false;
      window.removeEventListener('velora:profile-changed', onProfile);
    };
  }, []);
  if (!is_signed_in()) return null;
  return latest ?? gateUser ?? stored_user();
}

function Item(props: {
  label: string;
  title?: string;
  hint?: string;
  onClick: () => void;
  icon: IconName;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      className="um-item"
      title={props.title}
      onClick={props.onClick}
    >
      <span className="um-item-icon" aria-hidden>
        <Icon name={props.icon} />
      </span>
      <span className="um-item-text">
        {props.label}
        {props.hint ? <small className="um-item-hint">{props.hint}</small> : null}
      </span>
    </button>
  );
}

function ThemeSwatches() {
  const theme = useBoard((s) => s.theme);
  const current = THEMES.find((t) => t.id === theme) ?? THEMES[0];
  return (
    <div className="um-themes">
      <div className="um-label">Theme · {current.name}</div>
      <div className="um-swatches">
        {THEMES.map((t) => (
          <button
            key={t.id}
            type="button"
            className={t.id === theme ? 'um-swatch on' : 'um-swatch'}
            style={{ background: swatchBackground(t) }}
            title={t.name}
            aria-label={t.name}
            aria-pressed={t.id === theme}
            onClick={() => useBoard.getState().setTheme(t.id)}
          />
        ))}
      </div>
    </div>
  );
}

function PageModal({
  which,
  onClose,
  children,
}: {
  which: Modal;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <DialogFrame
      label={MODAL_TITLE[which]}
      title={MODAL_TITLE[which]}
      onClose={onClose}
      className="um-modal"
    >
      <Suspense fallback={<div className="view-loading">Loading…</div>}>{children}</Suspense>
    </DialogFrame>
  );
}

export function UserMenu() {
  const user = useMenuUser();
  const [open, setOpen] = useState(false);
  const [modal, setModal] = useState<Modal | null>(null);
  const changed = useRef(false);
  const boxRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (boxRef.current && !boxRef.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const pick = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  const openSettings = () => window.dispatchEvent(new CustomEvent('velora:open-settings'));
  // A sign-in or sign-out inside the modal changes where every command goes: the page starts
  // again once the modal closes, with the services of the new session.
  const closeModal = useCallback(() => {
    setModal(null);
    if (changed.current) location.reload();
  }, []);
  const onServerChanged = () => {
    changed.current = true;
    window.dispatchEvent(new CustomEvent('velora:server-changed'));
  };

  const admin = is_admin_user(user);
  return (
    <div className="um" ref={boxRef}>
      <button
        type="button"
        className="um-button"
        title={user ? signedInAs(user) : 'My account'}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {user ? (
          <>
            <Avatar user={user} size="sm" />
            <span className="um-first">{firstWord(user)}</span>
          </>
        ) : (
          <span className="um-avatar um-sm um-anon" aria-hidden>
            <Icon name="user" />
          </span>
        )}
      </button>
      {open ? (
        <div className="um-menu" role="menu" aria-label="Account menu">
          {user ? (
            <>
              <div className="um-who">
                <Avatar user={user} size="lg" />
                <div className="um-names">
                  <b className="um-name">{user.name.trim() || user.email}</b>
                  <span className="um-email">{emailLine(user)}</span>
                </div>
              </div>
              <ThemeSwatches />
              <div className="um-sep" />
              <Item
                icon="user"
                label="My profile"
                title="Name, job title, picture, password and devices"
                onClick={pick(() => setModal('account'))}
              />
              <Item icon="gear" label="Settings" onClick={pick(openSettings)} />
              {admin ? (
                <Item
                  icon="shield"
                  label="Team administration"
                  onClick={pick(() => setModal('admin'))}
                />
              ) : null}
              <Item icon="globe" label="Team server" onClick={pick(() => setModal('teamserver'))} />
              <div className="um-sep" />
              <Item
                icon="arrowLeft"
                label="Sign out"
                onClick={pick(() => {
                  void may_sign_out().then((yes) => {
                    if (yes) void sign_out().finally(() => location.reload());
                  });
                })}
              />
            </>
          ) : (
            <>
              <div className="um-out">
                <b>Not signed in</b>
                <span>Sign in to load your projects, people and chat from the company server.</span>
              </div>
              <Item
                icon="lock"
                label="Sign in"
                hint="Company account, or an admin setup code"
                onClick={pick(() => setModal('teamserver'))}
              />
              <Item icon="gear" label="Settings" onClick={pick(openSettings)} />
            </>
          )}
        </div>
      ) : null}
      {modal ? (
        <PageModal which={modal} onClose={closeModal}>
          {modal === 'account' ? (
            <AccountView />
          ) : modal === 'admin' ? (
            <AdminView />
          ) : (
            <TeamServerView onChanged={onServerChanged} />
          )}
        </PageModal>
      ) : null}
    </div>
  );
}
