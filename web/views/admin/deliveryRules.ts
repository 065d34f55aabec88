// The delivery settings as the sign-in security tab reads them, and the body of a save.

export interface EmailDelivery {
  configured: boolean;
  /** "settings", "environment" or "" */
  source: string;
  host: string;
  port: number;
  security: string;
  user: string;
  from: string;
  has_password: boolean;
}

export interface SmsDelivery {
  configured: boolean;
  source: string;
  active_provider: string;
  provider: string;
  sid: string;
  from: string;
  url: string;
  has_token: boolean;
}

export interface Delivery {
  email: EmailDelivery;
  sms: SmsDelivery;
  legacy_command: string;
}

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === 'object' ? (v as Obj) : {});
const text = (v: unknown) => (typeof v === 'string' ? v : '');

export function normalise_delivery(raw: unknown): Delivery {
  const r = obj(raw);
  const e = obj(r.email);
  const s = obj(r.sms);
  return {
    email: {
      configured: e.configured === true,
      source: text(e.source),
      host: text(e.host),
      port: typeof e.port === 'number' && Number.isFinite(e.port) ? e.port : 587,
      security: text(e.security) || 'starttls',
      user: text(e.user),
      from: text(e.from),
      has_password: e.has_password === true,
    },
    sms: {
      configured: s.configured === true,
      source: text(s.source),
      active_provider: text(s.active_provider),
      provider: text(s.provider) || 'twilio',
      sid: text(s.sid),
      from: text(s.from),
      url: text(s.url),
      has_token: s.has_token === true,
    },
    legacy_command: text(r.legacy_command),
  };
}

export interface EmailForm {
  host: string;
  port: string;
  security: string;
  from: string;
  user: string;
  password: string;
}

export function form_of(email: EmailDelivery): EmailForm {
  return {
    host: email.host,
    port: String(email.port),
    security: email.security,
    from: email.from,
    user: email.user,
    password: '',
  };
}

/** The PUT body: the port as a number, 587 when the field does not give one. */
export function save_body(f: EmailForm): Record<string, string | number> {
  const port = Number(f.port.trim());
  return {
    smtp_host: f.host,
    smtp_port: f.port.trim() !== '' && Number.isFinite(port) ? port : 587,
    smtp_security: f.security,
    smtp_user: f.user,
    smtp_from: f.from,
    smtp_pass: f.password,
  };
}
