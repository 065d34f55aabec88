// The settings page's report tab: the branding every project report (and the document
// writer's logo) uses. Each change is stored at once.
import { useState, type ChangeEvent } from 'react';
import {
  DEFAULT_BRANDING,
  accentOf,
  logoOf,
  readBranding,
  writeBranding,
  type ReportBranding,
} from './branding';
import './report.css';

const LOGO_MAX_WIDTH = 480;
const NOT_AN_IMAGE = 'Choose an image file (PNG, JPG or SVG).';
const UNREADABLE = 'Could not read that image.';
const STORAGE_FULL = 'Could not save the branding: this computer’s storage for the app is full.';

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => (typeof r.result === 'string' ? resolve(r.result) : reject(new Error()));
    r.onerror = () => reject(r.error ?? new Error());
    r.readAsDataURL(file);
  });
}

/** The picture scaled to at most 480 px wide as a PNG, or null when it cannot be drawn. */
function scaledPng(dataUrl: string): Promise<string | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => {
      try {
        const w = Math.min(LOGO_MAX_WIDTH, img.naturalWidth);
        const h = Math.round((img.naturalHeight * w) / (img.naturalWidth || 1));
        const canvas = document.createElement('canvas');
        canvas.width = w;
        canvas.height = h;
        const ctx = canvas.getContext('2d');
        if (!ctx || w === 0 || h === 0) return resolve(null);
        ctx.drawImage(img, 0, 0, w, h);
        resolve(canvas.toDataURL('image/png'));
      } catch {
        resolve(null);
      }
    };
    img.onerror = () => resolve(null);
    img.src = dataUrl;
  });
}

export function BrandingTab() {
  const [b, setB] = useState<ReportBranding>(readBranding);
  const [message, setMessage] = useState({ text: 'Saved automatically', error: false });

  const save = (next: ReportBranding, text = 'Saved automatically') => {
    if (writeBranding(next)) {
      setB(next);
      setMessage({ text, error: false });
    } else {
      setMessage({ text: STORAGE_FULL, error: true });
    }
  };
  const field = (key: 'company' | 'client' | 'footer') => (e: ChangeEvent<HTMLInputElement>) =>
    save({ ...b, [key]: e.target.value });

  const onLogo = async (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.target;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    if (!file.type.startsWith('image/')) {
      setMessage({ text: NOT_AN_IMAGE, error: true });
      return;
    }
    let own: string;
    try {
      own = await readAsDataUrl(file);
    } catch {
      setMessage({ text: UNREADABLE, error: true });
      return;
    }
    const logo = (await scaledPng(own)) ?? own;
    save({ ...readBranding(), logo }, 'Logo saved for reports.');
  };

  const logo = logoOf(b.logo);
  return (
    <section className="st-panel rp-branding">
      <h2>Reports</h2>
      <p className="st-muted">
        Branding for project reports (Export to PDF in a project’s menu). The logo also heads
        documents from the document writer.
      </p>
      <div className="rp-brand">
        <label htmlFor="rp-company">Company name</label>
        <input
          id="rp-company"
          type="text"
          value={b.company}
          placeholder="Your company"
          onChange={field('company')}
        />
        <label htmlFor="rp-client">Prepared for</label>
        <input
          id="rp-client"
          type="text"
          value={b.client}
          placeholder="Client or department"
          onChange={field('client')}
        />
        <label htmlFor="rp-logo">Report logo</label>
        <div className="rp-logo">
          {logo ? <img src={logo} alt="Report logo" /> : <span className="st-muted">No logo</span>}
          <input
            id="rp-logo"
            className="rp-file"
            type="file"
            accept="image/*"
            onChange={(e) => void onLogo(e)}
          />
          <label htmlFor="rp-logo" className="btn">
            {logo ? 'Change image…' : 'Choose image…'}
          </label>
          {b.logo ? (
            <button type="button" className="btn" onClick={() => save({ ...b, logo: '' })}>
              Remove
            </button>
          ) : null}
        </div>
        <label htmlFor="rp-accent">Accent colour</label>
        <div className="rp-accent">
          <input
            id="rp-accent"
            type="color"
            value={accentOf(b.accent).toLowerCase()}
            onChange={(e) => save({ ...b, accent: e.target.value.toUpperCase() })}
          />
          <code>{accentOf(b.accent)}</code>
        </div>
        <label htmlFor="rp-footer">Footer text</label>
        <input
          id="rp-footer"
          type="text"
          value={b.footer}
          placeholder="Confidential — prepared by Velora"
          onChange={field('footer')}
        />
      </div>
      <div className="ui-row st-row">
        <button
          type="button"
          className="btn"
          onClick={() => save({ ...DEFAULT_BRANDING }, 'Report branding reset.')}
        >
          Reset to defaults
        </button>
        <span className={message.error ? 'rp-message error' : 'rp-message'} role="status">
          {message.text}
        </span>
      </div>
    </section>
  );
}
