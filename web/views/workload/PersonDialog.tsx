// The "Edit person" dialog of the workload view: name, weekly capacity, time zone and colour.
import { useState } from 'react';
import type { Person } from '../../board/types';
import { avatarText } from './load';
import { ModalLayer } from '../../ui/ModalLayer';

export const TIME_ZONES = [
  'Europe/London',
  'Europe/Dublin',
  'Europe/Paris',
  'Europe/Berlin',
  'Europe/Madrid',
  'Europe/Lisbon',
  'Europe/Warsaw',
  'Europe/Athens',
  'Europe/Moscow',
  'UTC',
  'America/New_York',
  'America/Chicago',
  'America/Denver',
  'America/Los_Angeles',
  'America/Toronto',
  'America/Sao_Paulo',
  'Asia/Dubai',
  'Asia/Kolkata',
  'Asia/Singapore',
  'Asia/Hong_Kong',
  'Asia/Tokyo',
  'Asia/Shanghai',
  'Australia/Sydney',
  'Australia/Perth',
  'Pacific/Auckland',
];

export const SWATCHES = [
  '#5B54C9',
  '#368151',
  '#A96131',
  '#B23A48',
  '#0086C0',
  '#8B5FBF',
  '#FF7575',
  '#037F4C',
  '#2F6FB5',
  '#CAB641',
];

export interface PersonDraft {
  id?: string;
  name: string;
  email: string;
  color: string;
  tz: string;
  capacityHours: number;
}

export function PersonDialog(props: {
  person: Person | null;
  onSave: (draft: PersonDraft) => void;
  onCancel: () => void;
}) {
  const p = props.person;
  const [name, setName] = useState(p?.name ?? '');
  const [capacity, setCapacity] = useState(String(p?.capacity_hours ?? 40));
  const [tz, setTz] = useState(p?.tz || 'Europe/London');
  const [color, setColor] = useState(p?.color || SWATCHES[0]);
  const cap = Number(capacity);
  const capText = Number.isFinite(cap) && capacity.trim() !== '' ? cap : 40;
  const negative = capText < 0;
  const save = () => {
    if (!name.trim() || negative) return;
    props.onSave({
      id: p?.id,
      name: name.trim(),
      email: (p?.email ?? '').trim(),
      color,
      tz,
      capacityHours: Number.isFinite(cap) && capacity.trim() !== '' ? cap : 40,
    });
  };
  return (
    <ModalLayer>
      <div
        className="dlg-backdrop"
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) props.onCancel();
        }}
      >
        <div className="dlg wl-dialog" role="dialog" aria-modal="true" aria-label="Edit person">
          <div className="dlg-head">
            <h2 className="dlg-title">Edit person</h2>
          </div>
          <div className="wl-preview">
            <span className="wl-avatar" style={{ background: color }}>
              {avatarText({ name: name || '?', avatar: '' })}
            </span>
            <div>
              <b>{name.trim() || 'New person'}</b>
              <div className="ui-dim">
                {capText}h per week · {tz}
              </div>
            </div>
          </div>
          <label className="dlg-field">
            <span className="dlg-label">Full name</span>
            <input value={name} onChange={(e) => setName(e.target.value)} autoFocus />
          </label>
          <label className="dlg-field">
            <span className="dlg-label">Weekly capacity</span>
            <span className="wl-inline">
              <input
                type="number"
                min={0}
                max={168}
                value={capacity}
                onChange={(e) => setCapacity(e.target.value)}
              />
              hours
            </span>
          </label>
          <label className="dlg-field">
            <span className="dlg-label">Time zone</span>
            <select value={tz} onChange={(e) => setTz(e.target.value)}>
              {(TIME_ZONES.includes(tz) ? TIME_ZONES : [tz, ...TIME_ZONES]).map((z) => (
                <option key={z} value={z}>
                  {z}
                </option>
              ))}
            </select>
          </label>
          <div className="dlg-field">
            <span className="dlg-label">Colour</span>
            <span className="wl-swatches">
              {SWATCHES.map((s) => (
                <button
                  type="button"
                  key={s}
                  aria-label={s}
                  aria-pressed={s === color}
                  className={s === color ? 'wl-swatch on' : 'wl-swatch'}
                  style={{ background: s }}
                  onClick={() => setColor(s)}
                />
              ))}
            </span>
          </div>
          {!name.trim() ? <p className="ui-dim">Enter a name to continue</p> : null}
          {negative ? (
            <p className="wl-error" role="alert">
              Weekly capacity cannot be below zero.
            </p>
          ) : null}
          <div className="dlg-actions">
            <button type="button" className="btn" onClick={props.onCancel}>
              Cancel
            </button>
            <button
              type="button"
              className="btn btn-primary"
              disabled={!name.trim() || negative}
              onClick={save}
            >
              {p ? 'Save changes' : 'Add person'}
            </button>
          </div>
        </div>
      </div>
    </ModalLayer>
  );
}
