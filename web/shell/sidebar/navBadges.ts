// The counts on the main navigation: unread announcements, pending connection requests, the
// user's open tasks and every open task. Read at start, on bulletin changes, when the page
// becomes visible and every minute while it is; a failed read keeps the old number.
import { useEffect, useState } from 'react';
import { people_summary } from '../../team-server/people';
import { server_request } from '../../team-server/serverRequest';
import { is_signed_in } from '../../team-server/serverTransport';

export const BADGE_MS = 60_000;

export type NavBadges = Partial<Record<'announcements' | 'friends' | 'mywork' | 'tasks', number>>;

type Row = Record<string, unknown>;
const rows = (r: unknown, key: string): Row[] => {
  const v = r && typeof r === 'object' ? (r as Row)[key] : undefined;
  return Array.isArray(v) ? (v as Row[]) : [];
};

export function taskDone(t: Row): boolean {
  return t['status'] === 'done' || (t['completed_at'] != null && t['completed_at'] !== 0);
}

/** The counts from the announcements reply and the tasks reply. */
export function bulletinBadges(announcements: unknown, tasks: unknown): NavBadges {
  const me = tasks && typeof tasks === 'object' ? (tasks as Row)['me'] : undefined;
  const open = rows(tasks, 'tasks').filter((t) => !taskDone(t));
  return {
    announcements: rows(announcements, 'announcements').filter((a) => !a['read']).length,
    tasks: open.length,
    mywork: open.filter((t) => t['assignee_id'] === me).length,
  };
}

async function readBadges(old: NavBadges): Promise<NavBadges> {
  const [ann, tasks, people] = await Promise.allSettled([
    server_request('GET', '/api/announcements'),
    server_request('GET', '/api/tasks'),
    people_summary(),
  ]);
  const next = { ...old };
  if (ann.status === 'fulfilled') {
    next.announcements = bulletinBadges(ann.value, null).announcements;
  }
  if (tasks.status === 'fulfilled') {
    const t = bulletinBadges(null, tasks.value);
    next.tasks = t.tasks;
    next.mywork = t.mywork;
  }
  if (people.status === 'fulfilled') next.friends = people.value.pending_requests;
  return next;
}

export function useNavBadges(): NavBadges {
  const [badges, setBadges] = useState<NavBadges>({});
  useEffect(() => {
    let live = true;
    let current: NavBadges = {};
    const load = () => {
      if (!is_signed_in() || document.visibilityState === 'hidden') return;
      void readBadges(current).then((b) => {
        current = b;
        if (live) setBadges(b);
      });
    };
    const onVisible = () => {
      if (document.visibilityState === 'visible') load();
    };
    const first = setTimeout(load, 0);
    const tick = setInterval(load, BADGE_MS);
    window.addEventListener('velora:bulletin-changed', load);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      live = false;
      clearTimeout(first);
      clearInterval(tick);
      window.removeEventListener('velora:bulletin-changed', load);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, []);
  return badges;
}
