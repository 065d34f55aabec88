// Branding: the company's logo and collapsed icon, and its name as the logo's alt text. Images
// are shown only through <img>, never placed into the page's markup, so an uploaded SVG cannot
// run anything.
import { useEffect, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import {
  BRAND_EVENT,
  EMBEDDED_ICON,
  EMBEDDED_LOGO,
  branding_record,
  save_branding,
} from '../../team-server/branding';
import { safe_picture } from '../../team-server/pictureRule';
import { server_request } from '../../team-server/serverRequest';
import { Field } from '../../ui/Field';
import { message_of } from '../teamserver/formParts';

/** The largest image the server takes, checked before the file is read. */
export const MAX_BRAND_BYTES = 1_000_000;
const ACCEPT = 'image/png,image/jpeg,image/webp,image/svg+xml,image/gif';
const SAVE_FAILED = 'Could not save — check your connection to the company server';

type ImageField = 'logo_dark' | 'logo_light' | 'icon';

const say = (t: string) => useBoard.getState().say(t);

function read_data_url(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsDataURL(file);
  });
}

/** One PUT; the reply becomes the branding everyone's sidebar draws. */
async function put_brand(body: Record<string, string>, done: string): Promise<boolean> {
  try {
    save_branding(await server_request('PUT', '/api/admin/branding', body));
    say(done);
    return true;
  } catch (e) {
    say(message_of(e, SAVE_FAILED));
    return false;
  }
}

interface TileProps {
  field: 'logo_dark' | 'icon';
  title: string;
  hint: string;
  uploading: ImageField | null;
  onUpload: (field: 'logo_dark' | 'icon', file: File) => void;
}

function Tile({ field, title, hint, uploading, onUpload }: TileProps) {
  const input = useRef<HTMLInputElement>(null);
  const value = branding_record()[field];
  const custom = safe_picture(value);
  const preview = custom ?? (field === 'icon' ? EMBEDDED_ICON : EMBEDDED_LOGO);
  return (
    <div className="ui-card ui-card-pad admin-brand-tile" data-brand={field}>
      <h3>
        {title} {value && <span className="ui-pill">Custom</span>}
      </h3>
      <p className="ui-hint">{hint}</p>
      <div className={field === 'icon' ? 'admin-brand-preview square' : 'admin-brand-preview'}>
        <img src={preview} alt={title} />
      </div>
      <input
        ref={input}
        type="file"
        accept={ACCEPT}
        hidden
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = '';
          if (file) onUpload(field, file);
        }}
      />
      <div className="ui-toolbar">
        <button
          type="button"
          className="btn"
          disabled={uploading !== null}
          onClick={() => input.current?.click()}
        >
          {uploading === field ? 'Uploading…' : 'Upload'}
        </button>
        {value && (
          <button
            type="button"
            className="btn"
            disabled={uploading !== null}
            onClick={() => void put_brand({ [field]: '' }, 'Restored the Velora image')}
          >
            Use default
          </button>
        )}
      </div>
    </div>
  );
}

export function BrandingTab() {
  const [, redraw] = useState(0);
  const [name, setName] = useState(() => branding_record().name);
  const [uploading, setUploading] = useState<ImageField | null>(null);

  useEffect(() => {
    const bump = () => redraw((v) => v + 1);
    window.addEventListener(BRAND_EVENT, bump);
    server_request('GET', '/api/branding').then(
      (raw) => {
        save_branding(raw);
        setName(branding_record().name);
      },
      () => {}, // the stored branding stays shown
    );
    return () => window.removeEventListener(BRAND_EVENT, bump);
  }, []);

  async function upload(field: 'logo_dark' | 'icon', file: File) {
    if (file.size > MAX_BRAND_BYTES) {
      say('Please use an image under 1 MB');
      return;
    }
    setUploading(field);
    try {
      const url = await read_data_url(file);
      await put_brand(
        { [field]: url },
        field === 'icon'
          ? 'Collapsed icon updated for everyone'
          : 'Company logo updated for everyone',
      );
    } catch (e) {
      say(message_of(e, SAVE_FAILED));
    } finally {
      setUploading(null);
    }
  }
  async function restoreAll() {
    for (const field of ['logo_dark', 'logo_light', 'icon'] as const) {
      await put_brand({ [field]: '' }, 'Velora logos restored for everyone');
    }
  }

  return (
    <>
      <div className="ui-card ui-card-pad">
        <h3>
          Company branding <span className="ui-pill">Admins only</span>
        </h3>
        <p className="ui-dim">
          Replace the Velora logo with your company's own. It changes the top-left logo for everyone
          in your company, straight away.
        </p>
      </div>
      <div className="admin-brand-tiles">
        <Tile
          field="logo_dark"
          title="Company logo"
          hint="Shown on the sidebar, which is dark in every theme, so use a version with white or light-coloured lettering. Wide logos work best, under 1 MB."
          uploading={uploading}
          onUpload={(f, file) => void upload(f, file)}
        />
        <Tile
          field="icon"
          title="Collapsed icon"
          hint="A square mark for the collapsed sidebar and the browser tab."
          uploading={uploading}
          onUpload={(f, file) => void upload(f, file)}
        />
      </div>
      <div className="ui-card ui-card-pad ui-form">
        <Field
          label="Company name (shown as the logo's alt text)"
          placeholder="Velora"
          value={name}
          onValue={setName}
          onBlur={() => {
            if (name !== branding_record().name) void put_brand({ name }, 'Company name saved');
          }}
        />
        <p className="ui-hint">
          The Windows taskbar and installer icon is the Velora mark. It is built into the app and
          does not change with an upload.
        </p>
        <div className="ui-toolbar">
          <button type="button" className="btn" onClick={() => void restoreAll()}>
            Restore the Velora logo
          </button>
        </div>
      </div>
    </>
  );
}
