// Applying for a job: an introduction, experience and a C.V. chosen or dropped, checked for its
// type and size before anything is sent.
import { useRef, useState, type DragEvent } from 'react';
import { application_body } from '../../team-server/jobApplication';
import { apply_for_job, type JobPost } from '../../team-server/jobs';
import { DialogFrame } from '../../ui/DialogFrame';
import { message_of } from '../teamserver/formParts';
import { CV_ACCEPT, cv_problem, file_size } from './logic';

export function ApplyDialog({
  job,
  onClose,
  onSent,
}: {
  job: JobPost;
  onClose: () => void;
  onSent: () => void;
}) {
  const [about, setAbout] = useState('');
  const [experience, setExperience] = useState('');
  const [file, setFile] = useState<File | null>(null);
  const [error, setError] = useState('');
  const [sending, setSending] = useState(false);
  const [over, setOver] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const choose = (f: File | undefined) => {
    if (!f) return;
    const problem = cv_problem(f);
    setError(problem);
    if (!problem) setFile(f);
  };

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setOver(false);
    choose(e.dataTransfer.files[0]);
  };

  const send = async () => {
    if (sending) return;
    if (!about.trim()) return setError("Please tell them about you and why you'd be a good fit.");
    if (!experience.trim()) return setError('Please describe your experience.');
    if (!file) return setError('Please upload your C.V.');
    setSending(true);
    setError('');
    let body: Blob;
    try {
      body = await application_body({ about, experience }, file);
    } catch {
      setSending(false);
      return setError('Your C.V. could not be read. Please choose it again.');
    }
    try {
      await apply_for_job(job.id, body);
      onSent();
    } catch (e) {
      setError(message_of(e, 'Your application could not be sent. Please try again.'));
      setSending(false);
    }
  };

  return (
    <DialogFrame
      label={'Apply for ' + job.title}
      title={'Apply for ' + job.title}
      onClose={onClose}
      className="jobs-dialog"
      closeMark="✕"
    >
      <p className="ui-dim">Only {job.author.name} will see your application.</p>
      <form
        className="ui-form"
        onSubmit={(e) => {
          e.preventDefault();
          void send();
        }}
      >
        <label className="ui-label">
          <span>
            About you and why you'd be a good fit <span className="jobs-required">*</span>
          </span>
          <textarea rows={5} value={about} onChange={(e) => setAbout(e.target.value)} />
        </label>
        <label className="ui-label">
          <span>
            Your experience <span className="jobs-required">*</span>
          </span>
          <textarea
            rows={5}
            value={experience}
            placeholder="Relevant roles, projects and achievements"
            onChange={(e) => setExperience(e.target.value)}
          />
        </label>
        <div className="ui-label">
          <span>
            Upload your C.V. <span className="jobs-required">*</span>
          </span>
          <div
            className={'jobs-drop' + (over ? ' over' : '')}
            role="button"
            tabIndex={0}
            aria-label="Choose a C.V. file"
            onClick={() => input.current?.click()}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') input.current?.click();
            }}
            onDragOver={(e) => {
              e.preventDefault();
              setOver(true);
            }}
            onDragLeave={() => setOver(false)}
            onDrop={onDrop}
          >
            {file ? (
              <span>
                📄 <b>{file.name}</b> ({file_size(file.size)}) · Choose a different file
              </span>
            ) : (
              <>
                <span>
                  <b>Choose a file</b> or drag it here
                </span>
                <span className="ui-hint">PDF or Word, up to 10 MB</span>
              </>
            )}
          </div>
          <input
            ref={input}
            type="file"
            accept={CV_ACCEPT}
            hidden
            data-testid="cv-input"
            onChange={(e) => {
              choose(e.target.files?.[0]);
              e.target.value = '';
            }}
          />
        </div>
        {error && (
          <p className="ui-note ui-note-error" role="alert">
            {error}
          </p>
        )}
        <div className="dlg-actions">
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="btn btn-primary" disabled={sending}>
            {sending ? 'Sending…' : 'Apply'}
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
