import { useEffect, useState } from 'react';
import { onBackendEvent } from '../ipc/ipc';

// Long backend work (exports, imports, backups, restores) reports its share done through the
// "task-progress" event; this bar shows it until the work is finished.
interface TaskProgressEvent {
  task: string;
  done: number;
}

const LABELS: Record<string, string> = {
  export: 'Exporting project',
  import: 'Importing project',
  backup: 'Backing up',
  restore: 'Restoring backup',
};

function readEvent(payload: unknown): TaskProgressEvent | null {
  if (!payload || typeof payload !== 'object') return null;
  const { task, done } = payload as Record<string, unknown>;
  if (typeof task !== 'string' || typeof done !== 'number' || !Number.isFinite(done)) return null;
  return { task, done: Math.min(1, Math.max(0, done)) };
}

export function TaskProgress() {
  const [current, setCurrent] = useState<TaskProgressEvent | null>(null);

  useEffect(() => {
    let off: (() => void) | null = null;
    let alive = true;
    void onBackendEvent('task-progress', (payload) => {
      const ev = readEvent(payload);
      if (ev) setCurrent(ev);
    }).then((stop) => {
      if (alive) off = stop;
      else stop();
    });
    return () => {
      alive = false;
      off?.();
    };
  }, []);

  useEffect(() => {
    if (!current || current.done < 1) return;
    const t = setTimeout(() => setCurrent(null), 600);
    return () => clearTimeout(t);
  }, [current]);

  if (!current) return null;
  const percent = Math.round(current.done * 100);
  const label = LABELS[current.task] ?? 'Working';
  return (
    <div
      className="toast task-progress"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      style={{ bottom: 72, minWidth: 280 }}
    >
      <div style={{ display: 'flex', justifyContent: 'space-between', gap: 12 }}>
        <span>{label}…</span>
        <span>{percent}%</span>
      </div>
      <progress max={100} value={percent} style={{ width: '100%', marginTop: 6 }} />
    </div>
  );
}
