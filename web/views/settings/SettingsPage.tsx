// The Settings page: appearance and date format, the local tools and the project folders'
// archived list and recycling bin, support and about.
import type { ReactNode } from 'react';
import { useBoard } from '../../board/board';
import { openExternal } from '../../registry/host';
import { THEMES, type Theme } from '../../ui/themes';
import { is_admin_user, is_signed_in, stored_user } from '../../team-server/serverTransport';
import { Breadcrumb } from '../header/ProjectHeader';
import { UpdateRows } from '../../update/UpdateRows';
import { BrandingTab } from '../report/BrandingTab';
import { BackupTab } from '../backup/BackupTab';
import { DataFolderRows } from '../backup/DataFolderRows';
import { TemplateManager } from '../templates/TemplateManager';
import { ArchivedPanel } from './ArchivedPanel';
import { RecyclePanel } from './RecyclePanel';
import { OfflineTab } from './OfflineTab';
import { PrivacyTab } from './PrivacyTab';
import './settings.css';

export const SETTINGS_TABS: readonly [string, string][] = [
  ['appearance', 'Appearance'],
  ['templates', 'Template manager'],
  ['offline', 'Offline'],
  ['privacy', 'Privacy & data'],
  ['report', 'Reports'],
  ['archived', 'Archived projects'],
  ['recycle', 'Recycling bin'],
  ['backup', 'Backup / Restore'],
  ['support', 'Support'],
  ['about', 'About'],
];

const SUPPORT_MAIL = 'support@veloranexa.com';
const SITE = 'https://www.veloranexa.com';
const RELEASE_DATE = new Date(2026, 9, 7).toLocaleDateString('en-GB', {
  day: '2-digit',
  month: 'long',
  year: 'numeric',
});

function ThemePreview({ t }: { t: Theme }) {
  const [page, sidebar, brand, card, border, accent] = t.preview;
  return (
    <span className="st-theme-art" style={{ background: page }} aria-hidden="true">
      <span className="st-theme-side" style={{ background: sidebar }} />
      <span className="st-theme-bars">
        <span style={{ background: brand, width: '70%' }} />
        <span style={{ background: card, border: `1px solid ${border}`, width: '90%' }} />
        <span style={{ background: accent, width: '45%' }} />
      </span>
    </span>
  );
}

// Counted from the grid, so the sentence stays true when a theme is added.
export const APPEARANCE_NOTE = `${THEMES.length} themes. Status colours stay consistent so your muscle memory survives.`;

export function ThemeGrid() {
  const theme = useBoard((s) => s.theme);
  const setTheme = useBoard((s) => s.setTheme);
  return (
    <div className="st-themes" role="radiogroup" aria-label="Theme">
      {THEMES.map((t) => (
        <div
          key={t.id}
          role="radio"
          tabIndex={0}
          aria-checked={t.id === theme}
          className={t.id === theme ? 'st-theme on' : 'st-theme'}
          onClick={() => setTheme(t.id)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ' ') {
              e.preventDefault();
              setTheme(t.id);
            }
          }}
        >
          <ThemePreview t={t} />
          <span className="st-theme-name">
            {t.name} {t.id === theme ? <b>✓</b> : null}
          </span>
        </div>
      ))}
    </div>
  );
}

function AppearanceTab() {
  const format = useBoard((s) => s.dateFormat);
  const setFormat = useBoard((s) => s.setDateFormat);
  return (
    <section className="st-panel">
      <h2>Appearance</h2>
      <ThemeGrid />
      <h3>Date format</h3>
      <p className="st-muted">
        Display only — dates are stored the same way underneath, so automations, sorting and the
        scheduler are unaffected.
      </p>
      <div className="ui-row st-row">
        {(
          [
            ['DD-MM-YYYY', 'DD-MM-YYYY (14-09-2026)'],
            ['YYYY-MM-DD', 'YYYY-MM-DD (2026-09-14)'],
          ] as const
        ).map(([k, label]) => (
          <button
            key={k}
            type="button"
            className={format === k ? 'btn btn-primary' : 'btn'}
            aria-pressed={format === k}
            onClick={() => setFormat(k)}
          >
            {label}
          </button>
        ))}
      </div>
    </section>
  );
}

function SupportTab() {
  const open = (url: string) => {
    void openExternal(url).then((ok) => {
      if (!ok) window.open(url, '_blank', 'noopener');
    });
  };
  const cards: [string, string][] = [
    [
      'Report a problem',
      'Tell us what you did, what you expected, and what happened instead. Screenshots help a lot.',
    ],
    [
      'Request a feature',
      "Describe the job you're trying to get done. Feature requests shape what we build next.",
    ],
    [
      'Get set up',
      "Need a hand with boards, automations or reports? Ask and we'll walk you through it.",
    ],
  ];
  return (
    <section className="st-panel">
      <h2>We're here to help</h2>
      <p className="st-muted">
        Questions, problems, or an idea for a feature you'd like to see in Velora — we read every
        message.
      </p>
      <p>
        <a
          href={`mailto:${SUPPORT_MAIL}`}
          onClick={(e) => {
            e.preventDefault();
            open(`mailto:${SUPPORT_MAIL}`);
          }}
        >
          {SUPPORT_MAIL}
        </a>{' '}
        <span className="st-muted">Opens in your default mail app</span>
      </p>
      <div className="ui-row st-row">
        {(
          [
            ['Web site', SITE],
            ['Support centre', `${SITE}/support`],
            ['Downloads', `${SITE}/downloads`],
            ['Guides', `${SITE}/guides`],
          ] as const
        ).map(([label, url]) => (
          <button key={label} type="button" className="btn" onClick={() => open(url)}>
            {label}
          </button>
        ))}
      </div>
      <p className="st-muted">Opens in your browser — the app itself stays offline</p>
      <div className="st-cards">
        {cards.map(([h, p]) => (
          <div key={h} className="st-card st-card-col">
            <b>{h}</b>
            <span className="st-muted">{p}</span>
          </div>
        ))}
      </div>
      <p className="st-muted">
        Please include your app version from the <b>About</b> tab so we can help faster.
      </p>
    </section>
  );
}

function AboutTab() {
  return (
    <section className="st-panel">
      <h2>About</h2>
      <table className="st-about">
        <tbody>
          <tr>
            <th>Application</th>
            <td>Velora</td>
          </tr>
          <tr>
            <th>Release date</th>
            <td>{RELEASE_DATE}</td>
          </tr>
          <tr>
            <th>Storage</th>
            <td>
              {is_signed_in()
                ? 'Company server — shared, no telemetry'
                : 'This computer only — in the data folder below, no telemetry'}
            </td>
          </tr>
          <DataFolderRows />
        </tbody>
      </table>
      <UpdateRows />
      <p className="st-muted">
        Everything lives in that single database file. Back it up by copying the folder, or use
        Export project / Export to PDF for a shareable snapshot.
      </p>
    </section>
  );
}

const PANELS: Record<string, () => ReactNode> = {
  appearance: () => <AppearanceTab />,
  templates: () => (
    <section className="st-panel">
      <TemplateManager />
    </section>
  ),
  offline: () => <OfflineTab />,
  privacy: () => <PrivacyTab />,
  report: () => <BrandingTab />,
  archived: () => <ArchivedPanel />,
  recycle: () => <RecyclePanel />,
  backup: () => <BackupTab />,
  support: () => <SupportTab />,
  about: () => <AboutTab />,
};

export function SettingsHeader() {
  return (
    <header className="header-bar">
      <div className="topbar">
        <Breadcrumb settingsOpen />
      </div>
    </header>
  );
}

export function SettingsPage({ tab, onTab }: { tab: string; onTab: (t: string) => void }) {
  // The privacy tools are for team administrators: the one rule the user menu follows too.
  const isAdmin = is_admin_user(stored_user());
  const tabs = SETTINGS_TABS.filter(([k]) => k !== 'privacy' || isAdmin);
  const current = tabs.some(([k]) => k === tab) ? tab : 'appearance';
  return (
    <main className="content st-page" data-view="settings">
      <nav className="st-tabs" aria-label="Settings" role="tablist">
        {tabs.map(([k, label]) => (
          <button
            key={k}
            type="button"
            role="tab"
            aria-selected={k === current}
            className={k === current ? 'st-tab on' : 'st-tab'}
            onClick={() => onTab(k)}
          >
            {label}
          </button>
        ))}
      </nav>
      <div className="st-body">{PANELS[current]()}</div>
    </main>
  );
}
