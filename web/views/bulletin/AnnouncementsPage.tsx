// The company's announcements: filters, cards with their menu, the editor and calendar files.
import { useState, type MouseEvent } from 'react';
import {
  acknowledge_announcement,
  delete_announcement,
  list_announcements,
  mark_announcement_read,
  save_announcement,
  type AnnouncementList,
} from '../../team-server/bulletin';
import type { Announcement } from '../../team-server/bulletinRecords';
import { confirm } from '../../ui/Dialog';
import { AnnouncementEditor } from './AnnouncementEditor';
import { personLook } from '../../ui/Avatar';
import type { MenuEntry } from '../../ui/Menu';
import { BulletinChip } from './BulletinChip';
import { BulletinMenu } from './BulletinMenu';
import {
  announcementsShown,
  initialsOf,
  KINDS,
  kindOf,
  type AnnouncementFilter,
} from './bulletinRules';
import { downloadCalendarFile } from './calendarFile';
import { messageOf, useBulletinList } from './useBulletinList';
import './bulletin.css';

const longDate = (ms: number) =>
  new Date(ms).toLocaleDateString('en-GB', { day: 'numeric', month: 'short', year: 'numeric' });
const eventDate = (ms: number) =>
  new Date(ms).toLocaleDateString('en-GB', { weekday: 'short', day: 'numeric', month: 'long' });

export function AnnouncementsPage() {
  // A refused action shows in the same line as a failed load.
  const {
    data,
    loadError: error,
    setLoadError: setError,
    load,
  } = useBulletinList<AnnouncementList>(list_announcements);
  const [filter, setFilter] = useState<'all' | 'unread' | 'ack'>('all');
  const [kind, setKind] = useState<string | null>(null);
  const [editor, setEditor] = useState<{ editing: Announcement | null } | null>(null);
  const [menu, setMenu] = useState<{ a: Announcement; x: number; y: number } | null>(null);

  const act = (run: () => Promise<void>) => {
    run().catch((e: unknown) => setError(messageOf(e)));
  };
  const canPost = data?.can_post ?? false;
  const members = data?.members ?? 1;
  const shown = data
    ? announcementsShown(
        data.announcements,
        kind !== null ? (`kind:${kind}` as AnnouncementFilter) : filter,
      )
    : [];

  const entries = (a: Announcement): MenuEntry[] => {
    const list: MenuEntry[] = [];
    if (canPost) {
      list.push(
        { label: 'Edit', run: () => setEditor({ editing: a }) },
        {
          label: a.pinned ? 'Unpin' : 'Pin to top',
          run: () => act(() => save_announcement({ ...a, pinned: !a.pinned })),
        },
        {
          label: a.show_banner ? 'Remove Home banner' : 'Show as Home banner',
          run: () => act(() => save_announcement({ ...a, show_banner: !a.show_banner })),
        },
      );
    }
    list.push({
      label: a.read ? 'Mark as unread' : 'Mark as read',
      run: () => act(() => mark_announcement_read(a.id, !a.read)),
    });
    if (a.ack_required && !a.acked)
      list.push({ label: 'Acknowledge', run: () => act(() => acknowledge_announcement(a.id)) });
    list.push({
      label: 'Copy text',
      run: () => void navigator.clipboard?.writeText(a.title + '\n\n' + a.body).catch(() => {}),
    });
    if (canPost)
      list.push({
        label: 'Delete',
        danger: true,
        apart: true,
        run: () =>
          act(async () => {
            const sure = await confirm('Delete “' + a.title + '”?', {
              body: 'Everyone will stop seeing this announcement. This cannot be undone.',
              confirmText: 'Delete',
              danger: true,
            });
            if (sure) await delete_announcement(a.id);
          }),
      });
    return list;
  };

  const openMenu = (a: Announcement, e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ a, x: e.clientX, y: e.clientY });
  };

  const chip = (label: string, on: boolean, pick: () => void) => (
    <BulletinChip key={label} on={on} onPick={pick}>
      {label}
    </BulletinChip>
  );

  return (
    <section className="ui-page bulletin-page" data-view-module="BulletinViews">
      <div className="ui-head ui-head-wrap">
        <div>
          <h2>Announcements</h2>
          <p className="ui-dim">
            Company news, events and changes posted by your admins — everyone in the company sees
            these
          </p>
        </div>
        {canPost ? (
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => setEditor({ editing: null })}
          >
            New announcement
          </button>
        ) : null}
      </div>
      <div className="ui-toolbar bulletin-chips">
        {chip('All', kind === null && filter === 'all', () => (setFilter('all'), setKind(null)))}
        {chip(
          'Unread',
          kind === null && filter === 'unread',
          () => (setFilter('unread'), setKind(null)),
        )}
        {chip(
          'Needs acknowledging',
          kind === null && filter === 'ack',
          () => (setFilter('ack'), setKind(null)),
        )}
        {KINDS.map((k) => chip(k.label, kind === k.key, () => (setKind(k.key), setFilter('all'))))}
      </div>
      {error ? (
        <p className="ui-note ui-note-error">
          {"Couldn't load announcements: " + error + ' '}
          <button type="button" className="btn" onClick={() => void load()}>
            Retry
          </button>
        </p>
      ) : null}
      {data && shown.length === 0 ? <p className="ui-empty bulletin-empty">Nothing here.</p> : null}
      <ul className="ui-list">
        {shown.map((a) => {
          const k = kindOf(a.kind);
          return (
            <li
              key={a.id}
              className={
                a.read ? 'ui-card ui-card-pad ann-card' : 'ui-card ui-card-pad ann-card unread'
              }
              style={{ borderLeftColor: k.color }}
              onClick={() => {
                if (!a.read) act(() => mark_announcement_read(a.id, true));
              }}
              onContextMenu={(e) => openMenu(a, e)}
            >
              <div className="ann-top">
                <span className="ui-pill" style={{ color: k.color, borderColor: k.color }}>
                  {k.label}
                </span>
                {a.pinned ? <span className="ui-pill">📌 Pinned</span> : null}
                {!a.read ? <span className="ui-pill ok">NEW</span> : null}
                <span className="ann-author">
                  <span className="ann-initials" style={personLook(a.author_name, a.author_id)}>
                    {initialsOf(a.author_name)}
                  </span>
                  {a.author_name}
                  {' · '}
                  {longDate(a.created_at)}
                </span>
                <button
                  type="button"
                  className="btn ann-more"
                  title="More"
                  aria-label="More"
                  onClick={(e) => openMenu(a, e)}
                >
                  ⋯
                </button>
              </div>
              <h3 className="ann-title">{a.title}</h3>
              <p className="ann-body">{a.body}</p>
              {a.event_at !== null ? (
                <div className="ui-row">
                  <span>📅 {eventDate(a.event_at)}</span>
                  <button
                    type="button"
                    className="btn"
                    onClick={(e) => {
                      e.stopPropagation();
                      downloadCalendarFile(a.title, a.body, a.event_at as number);
                    }}
                  >
                    Add to my calendar
                  </button>
                </div>
              ) : null}
              {a.ack_required ? (
                <div className="ui-row">
                  <span className="ui-dim">{a.ack_count + ' of ' + members + ' acknowledged'}</span>
                  {a.acked ? (
                    <span className="ui-pill ok">✓ You acknowledged</span>
                  ) : (
                    <button
                      type="button"
                      className="btn btn-primary"
                      onClick={(e) => {
                        e.stopPropagation();
                        act(() => acknowledge_announcement(a.id));
                      }}
                    >
                      Acknowledge
                    </button>
                  )}
                </div>
              ) : null}
            </li>
          );
        })}
      </ul>
      {menu ? (
        <BulletinMenu
          x={menu.x}
          y={menu.y}
          label={menu.a.title}
          entries={entries(menu.a)}
          onClose={() => setMenu(null)}
        />
      ) : null}
      {editor ? (
        <AnnouncementEditor
          editing={editor.editing}
          onSave={save_announcement}
          onClose={() => setEditor(null)}
        />
      ) : null}
    </section>
  );
}
