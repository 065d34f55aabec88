// The first step of a new document: the company's and the user's templates, then the built-ins.
import { useEffect, useState } from 'react';
import { readSavedTemplate, type SavedDocTemplate } from '../../documents/savedTemplates';
import { BUILTIN_TEMPLATES, type DocTemplate } from '../../documents/templates';
import { errorText } from '../../ipc/ipc';
import { confirm, notice } from '../../ui/Dialog';
import { Glyph, Icon, type IconName } from '../../ui/Icon';
import {
  deleteDocTemplate,
  isBuiltinHidden,
  startTemplateStore,
  templateStore,
} from '../templates/store';

const BUILTIN_ICONS: Record<string, IconName> = {
  pid: 'flag',
  baseline: 'target',
  change: 'refresh',
  highlight: 'chart',
  lessons: 'sparkle',
  custom: 'note',
};

function savedTemplates(): SavedDocTemplate[] {
  return templateStore.docs.map(readSavedTemplate).filter((t): t is SavedDocTemplate => t !== null);
}

export function TemplatePicker({
  onPick,
  onCancel,
}: {
  onPick: (t: DocTemplate) => void;
  onCancel: () => void;
}) {
  const [saved, setSaved] = useState<SavedDocTemplate[]>(savedTemplates);
  const [hiddenVersion, setHiddenVersion] = useState(0);

  useEffect(() => {
    const again = () => {
      setSaved(savedTemplates());
      setHiddenVersion((n) => n + 1);
    };
    window.addEventListener('velora:doc-templates-changed', again);
    startTemplateStore();
    return () => window.removeEventListener('velora:doc-templates-changed', again);
  }, []);

  const remove = async (t: SavedDocTemplate) => {
    const ok = await confirm(
      `Delete the template “${t.name}”? Documents already created from it are not affected.`,
      { confirmText: 'Delete', danger: true },
    );
    if (!ok) return;
    try {
      await deleteDocTemplate(t.id);
    } catch (e) {
      await notice('The template could not be deleted', { body: errorText(e), tone: 'error' });
    }
  };

  const builtins = BUILTIN_TEMPLATES.filter((t) => !isBuiltinHidden('doc', t.id));
  return (
    <div className="dw-picker" data-hidden-version={hiddenVersion}>
      <header className="dw-picker-head">
        <div>
          <h2>New document</h2>
          <p>Pick a starting point — every template stays fully editable.</p>
        </div>
        <button type="button" className="btn" onClick={onCancel}>
          Cancel
        </button>
      </header>
      {saved.length > 0 && (
        <>
          <h3>Company &amp; my templates</h3>
          <div className="dw-tiles">
            {saved.map((t) => (
              <div key={t.id} className="dw-tile">
                <button type="button" className="dw-tile-main" onClick={() => onPick(t)}>
                  <span className="dw-tile-icon" aria-hidden="true">
                    <Glyph of={t.icon === '⭐' ? '★' : t.icon} size={22} />
                  </span>
                  <span className="dw-tile-name">{t.name}</span>
                  <span className="dw-tile-blurb">{t.blurb}</span>
                  <span className="dw-tile-scope">
                    {t.visibility === 'personal' ? (
                      <>
                        <Icon name="user" /> Only you
                      </>
                    ) : (
                      <>
                        <Icon name="briefcase" /> Company template
                      </>
                    )}
                  </span>
                </button>
                {t.can_manage === true && (
                  <button
                    type="button"
                    className="btn btn-sm"
                    aria-label={`Delete ${t.name}`}
                    onClick={() => void remove(t)}
                  >
                    Delete
                  </button>
                )}
              </div>
            ))}
          </div>
        </>
      )}
      <h3>Built-in templates</h3>
      <div className="dw-tiles">
        {builtins.map((t) => (
          <div key={t.id} className="dw-tile">
            <button type="button" className="dw-tile-main" onClick={() => onPick(t)}>
              <span className="dw-tile-icon" aria-hidden="true">
                <Icon name={BUILTIN_ICONS[t.id] ?? 'note'} size={22} />
              </span>
              <span className="dw-tile-name">{t.name}</span>
              <span className="dw-tile-blurb">{t.sections.map((s) => s.title).join(' · ')}</span>
            </button>
          </div>
        ))}
      </div>
    </div>
  );
}
