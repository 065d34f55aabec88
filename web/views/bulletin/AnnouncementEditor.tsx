// The editor of a new or existing announcement.
import { useState } from 'react';
import type { Announcement } from '../../team-server/bulletinRecords';
import type { AnnouncementDraft } from '../../team-server/bulletin';
import { fromLocalInput, toLocalInput } from '../notes/logic';
import { KINDS } from './bulletinRules';
import { EditorFrame } from './EditorFrame';

export function AnnouncementEditor(props: {
  editing: Announcement | null;
  onSave: (draft: AnnouncementDraft) => Promise<void>;
  onClose: () => void;
}) {
  const a = props.editing;
  const [title, setTitle] = useState(a?.title ?? '');
  const [kind, setKind] = useState(a?.kind ?? 'notice');
  const [body, setBody] = useState(a?.body ?? '');
  const [eventAt, setEventAt] = useState(toLocalInput(a?.event_at));
  const [pinned, setPinned] = useState(a?.pinned ?? false);
  const [ack, setAck] = useState(a?.ack_required ?? false);
  const [banner, setBanner] = useState(a?.show_banner ?? false);
  const heading = a ? 'Edit announcement' : 'New announcement';

  const save = () =>
    props.onSave({
      ...(a ? { id: a.id } : {}),
      title: title.trim(),
      body,
      kind,
      event_at: fromLocalInput(eventAt),
      pinned,
      ack_required: ack,
      show_banner: banner,
    });

  return (
    <EditorFrame
      heading={heading}
      saveLabel={a ? 'Save' : 'Post'}
      canSave={title.trim() !== ''}
      onSave={save}
      onClose={props.onClose}
    >
      <label className="ui-label">
        Title
        <input
          value={title}
          placeholder="e.g. Town Hall — Thursday 2pm, all staff please attend"
          onChange={(e) => setTitle(e.target.value)}
        />
      </label>
      <label className="ui-label">
        Type
        <select className="ui-field" value={kind} onChange={(e) => setKind(e.target.value)}>
          {KINDS.map((k) => (
            <option key={k.key} value={k.key}>
              {k.icon + ' ' + k.label}
            </option>
          ))}
        </select>
      </label>
      <label className="ui-label">
        Message
        <textarea
          rows={6}
          value={body}
          placeholder="e.g. The PID template has been updated — please use the new version from today."
          onChange={(e) => setBody(e.target.value)}
        />
      </label>
      <label className="ui-label">
        Event date (optional)
        <input type="datetime-local" value={eventAt} onChange={(e) => setEventAt(e.target.value)} />
      </label>
      <label className="ui-row">
        <input type="checkbox" checked={pinned} onChange={(e) => setPinned(e.target.checked)} />
        {' Pin to top'}
      </label>
      <label className="ui-row">
        <input type="checkbox" checked={ack} onChange={(e) => setAck(e.target.checked)} />
        {' Ask everyone to acknowledge'}
      </label>
      <label className="ui-row">
        <input type="checkbox" checked={banner} onChange={(e) => setBanner(e.target.checked)} />
        {" Show as a banner on everyone's Home"}
      </label>
    </EditorFrame>
  );
}
