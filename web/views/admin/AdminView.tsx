// The team administration page: the gate, the tabs in their order, one error banner for every
// tab and a guard that keeps a tab's drawing fault inside that tab.
import { Component, useState, type ErrorInfo, type ReactNode } from 'react';
import { is_admin_user, stored_user, type ServerUser } from '../../team-server/serverUser';
import { RolePill } from '../teamserver/formParts';
import { ActivityTab } from './ActivityTab';
import { BackupsTab } from './BackupsTab';
import { BrandingTab } from './BrandingTab';
import { ChatTab } from './ChatTab';
import { ComputersTab } from './ComputersTab';
import { ForumTab } from './ForumTab';
import { PeopleTab } from './PeopleTab';
import { SignInSecurityTab } from './SignInSecurityTab';
import { ProjectsTab } from './ProjectsTab';
import { SignupTab } from './SignupTab';
import { TemplatesTab } from './TemplatesTab';
import { WorkspacesTab } from './WorkspacesTab';
import type { TabProps } from './tabProps';
import './admin.css';

/** The one team-administrator test, shared with the user menu. */
export function isTeamAdmin(user: ServerUser | null = stored_user()): boolean {
  return is_admin_user(user);
}

const COMPUTERS = 'Computers';

export const ADMIN_TABS = [
  'Sign-in security',
  'People',
  'Access & sign-up',
  'Workspaces & permissions',
  'Projects & ownership',
  'Template manager',
  'Chat',
  'Forum',
  'Backups & retention',
  COMPUTERS,
  'Branding',
  'Activity',
] as const;
type TabLabel = (typeof ADMIN_TABS)[number];

interface GuardProps {
  label: string;
  children: ReactNode;
}
interface GuardState {
  error: Error | null;
  round: number;
}

/** Draws a tab; a failure to draw shows what went wrong instead of the whole page. */
export class TabGuard extends Component<GuardProps, GuardState> {
  state: GuardState = { error: null, round: 0 };
  static getDerivedStateFromError(error: unknown): Partial<GuardState> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }
  componentDidCatch(error: unknown, _info: ErrorInfo) {
    console.error('[panel:' + this.props.label + ']', error);
  }
  render() {
    const { error, round } = this.state;
    if (!error) return <div key={round}>{this.props.children}</div>;
    return (
      <div className="ui-card ui-card-pad admin-guard" role="alert">
        <h3>{this.props.label} could not be displayed</h3>
        <p>
          The server sent something this panel could not read. Your other settings are unaffected.
        </p>
        <p className="ui-dim">{error.message}</p>
        <div className="ui-toolbar">
          <button
            type="button"
            className="btn"
            onClick={() => this.setState({ error: null, round: round + 1 })}
          >
            Try again
          </button>
          <button type="button" className="btn" onClick={() => location.reload()}>
            Reload app
          </button>
        </div>
      </div>
    );
  }
}

function tab_body(tab: TabLabel, props: TabProps): ReactNode {
  switch (tab) {
    case 'Sign-in security':
      return <SignInSecurityTab {...props} />;
    case 'People':
      return <PeopleTab {...props} />;
    case 'Access & sign-up':
      return <SignupTab {...props} />;
    case 'Workspaces & permissions':
      return <WorkspacesTab {...props} />;
    case 'Projects & ownership':
      return <ProjectsTab {...props} />;
    case 'Template manager':
      return <TemplatesTab />;
    case 'Chat':
      return <ChatTab {...props} />;
    case 'Forum':
      return <ForumTab {...props} />;
    case 'Backups & retention':
      return <BackupsTab {...props} />;
    case COMPUTERS:
      return <ComputersTab {...props} />;
    case 'Branding':
      return <BrandingTab />;
    case 'Activity':
      return <ActivityTab {...props} />;
  }
}

export function AdminView() {
  const [user] = useState(() => stored_user());
  const [tab, setTab] = useState<TabLabel>('People');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  if (!user) {
    return (
      <section className="ui-page admin-page" data-view-module="AdminView">
        <div className="ui-empty ui-empty-box admin-card">
          <h3>Not connected to a team server</h3>
          <p>
            Connect first under <b>Settings → Team server</b>.
          </p>
        </div>
      </section>
    );
  }
  if (!isTeamAdmin(user)) {
    return (
      <section className="ui-page admin-page" data-view-module="AdminView">
        <div className="ui-empty ui-empty-box admin-card">
          <h3>Administrator access required</h3>
          <p>
            You are signed in as <b>{user.email}</b> with the role <RolePill role={user.role} />.
            Ask an owner to raise your role if you need to manage the team.
          </p>
        </div>
      </section>
    );
  }

  const props: TabProps = { me: user, setError, setBusy };
  return (
    <section className="ui-page admin-page" data-view-module="AdminView">
      <header className="ui-head">
        <div>
          <h2>Team administration</h2>
          <p className="ui-dim">
            Signed in as {user.email} <RolePill role={user.role} />
          </p>
        </div>
      </header>
      <div className="ui-seg admin-tabs" role="tablist" aria-label="Team administration">
        {ADMIN_TABS.map((label) => (
          <button
            key={label}
            type="button"
            role="tab"
            aria-selected={tab === label}
            className={tab === label ? 'ui-seg-btn on' : 'ui-seg-btn'}
            onClick={() => {
              setError('');
              setTab(label);
            }}
          >
            {label}
          </button>
        ))}
      </div>
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
      {busy && <p className="ui-dim">Working…</p>}
      <TabGuard key={tab} label={tab}>
        {tab_body(tab, props)}
      </TabGuard>
    </section>
  );
}
