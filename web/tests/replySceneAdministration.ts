// The scene's part that administers: check-outs, access requests, the company and its people,
// the account, and two-factor sign-in turned on and off.
import { DEVICE, PNG, totp, type Any, type SceneContext } from './replyRecorder';

/** Check-outs, access requests, the company and its administration, the account, two-factor
 *  sign-in. */
export async function playAdministration(ctx: SceneContext): Promise<void> {
  const { kept, call, record, signIn, nowSeconds, freshCode, mailedCode } = ctx.rec;
  const { O, E, V, admin, editor, viewer, b } = ctx;

  // A desktop's check-out of the project, and an administrator's release of it.
  const out = await record(
    'board-checkout',
    'POST /api/boards/{b}/checkout',
    E,
    `/api/boards/${b}/checkout`,
    {
      purpose: 'Site visit',
      device: 'Laptop',
    },
  );
  await record('board-checkouts', 'GET /api/boards/{b}/checkouts', O, `/api/boards/${b}/checkouts`);
  await record(
    'checkout-release',
    'POST /api/checkouts/{k}/force-release',
    O,
    `/api/checkouts/${out.id ?? out.checkout?.id}/force-release`,
    { reason: 'Laptop lost' },
  );

  // Asking for more access to a project one only views.
  const budget = await call(O, 'POST', '/api/boards', { name: 'Budget', visibility: 'private' });
  await call(O, 'POST', `/api/boards/${budget.id}/members`, { user_id: editor.id, role: 'viewer' });
  const asked = await record(
    'access-request-create',
    'POST /api/boards/{b}/access-requests',
    E,
    `/api/boards/${budget.id}/access-requests`,
    { want_role: 'editor', note: 'I keep the figures' },
  );
  await record('access-requests', 'GET /api/access-requests', O, '/api/access-requests');
  await record(
    'access-requests-mine',
    'GET /api/access-requests/mine',
    E,
    '/api/access-requests/mine',
  );
  await record(
    'access-request-answer',
    'PATCH /api/access-requests/{r}',
    O,
    `/api/access-requests/${asked.id}`,
    {
      grant: true,
    },
  );

  // The company and its administration.
  await record('company', 'GET /api/company', O, '/api/company');
  await record('company-save', 'PATCH /api/company', O, '/api/company', {
    signup_mode: 'approval',
  });
  await record('join-info', 'GET /api/join/info', '', '/api/join/info');
  const joined = await record('join-signup', 'POST /api/join/signup', '', '/api/join/signup', {
    name: 'New Roofer',
    email: 'new@example.test',
    password: 'a long new password',
    remember: false,
    ...DEVICE,
  });
  void joined;
  await call('', 'POST', '/api/join/signup', {
    name: 'Not Wanted',
    email: 'no@example.test',
    password: 'a long other password',
    remember: false,
    ...DEVICE,
  });
  const everyone = await record('users', 'GET /api/users', O, '/api/users');
  const user = (email: string) => (everyone.users as Any[]).find((u) => u.email === email);
  await record(
    'user-approve',
    'POST /api/users/{u}/approve',
    O,
    `/api/users/${user('new@example.test').id}/approve`,
    {
      role: 'editor',
    },
  );
  await record(
    'user-reject',
    'POST /api/users/{u}/reject',
    O,
    `/api/users/${user('no@example.test').id}/reject`,
    {},
  );
  const added = await record('users-add', 'POST /api/users', O, '/api/users', {
    name: 'Added Person',
    email: 'added@example.test',
    password: 'a long added password',
    role: 'editor',
  });
  const addedId = (added.id ?? added.user?.id) as string;
  await record('user-save', 'PATCH /api/users/{u}', O, `/api/users/${addedId}`, { role: 'viewer' });
  await record(
    'user-reset-password',
    'POST /api/users/{u}/reset-password',
    O,
    `/api/users/${addedId}/reset-password`,
    {
      new_password: 'a fresh added password',
    },
  );
  // Their first sign-in asks for a password of their own.
  const first = await call('', 'POST', '/api/auth/login', {
    email: 'added@example.test',
    password: 'a fresh added password',
    ...DEVICE,
  });
  kept.set('login-password-change', { route: 'POST /api/auth/login', reply: first });
  await record(
    'password-forced',
    'POST /api/auth/password/forced',
    '',
    '/api/auth/password/forced',
    {
      challenge: first.challenge,
      new_password: 'my own added password',
    },
  );
  await record(
    'user-export',
    'GET /api/admin/users/{u}/export',
    O,
    `/api/admin/users/${addedId}/export`,
  );
  await record(
    'user-remove',
    'POST /api/admin/users/{u}/remove',
    O,
    `/api/admin/users/${addedId}/remove`,
    {
      ban_email: true,
      reason: null,
    },
  );
  await record('users-report', 'GET /api/admin/users/report', O, '/api/admin/users/report');
  await record('banned-emails', 'GET /api/admin/banned-emails', O, '/api/admin/banned-emails');
  await record(
    'banned-emails-remove',
    'DELETE /api/admin/banned-emails/{e}',
    O,
    `/api/admin/banned-emails/${encodeURIComponent('added@example.test')}`,
  );
  // The backup schedule the Backups tab keeps in the policy.
  await record('policy-save', 'PATCH /api/admin/policy', O, '/api/admin/policy', {
    backup_enabled: true,
    backup_mode: 'daily',
    backup_days: '12345',
    backup_hour: 3,
    backup_minute: 30,
    backup_tz_offset_min: 60,
    backup_interval_hours: 0,
    backup_retention_days: 30,
    backup_keep_min: 3,
  });
  await record('policy', 'GET /api/policy', E, '/api/policy');
  await record('branding-save', 'PUT /api/admin/branding', O, '/api/admin/branding', { icon: PNG });
  await record('branding', 'GET /api/branding', E, '/api/branding');
  await record('delivery-save', 'PUT /api/admin/delivery', O, '/api/admin/delivery', {
    smtp_host: 'mail.example.test',
    smtp_port: 587,
    smtp_security: 'starttls',
    smtp_user: 'mailer',
    smtp_from: 'roofers@example.test',
    smtp_pass: 'the mail password',
  });
  await record('delivery', 'GET /api/admin/delivery', O, '/api/admin/delivery');
  await record('delivery-test', 'POST /api/admin/delivery/test', O, '/api/admin/delivery/test', {
    method: 'email',
    destination: '',
  });
  await call(O, 'PUT', '/api/admin/delivery', { clear_email: true });
  await record('admin-content', 'GET /api/admin/content', O, '/api/admin/content');
  await record('admin-audit', 'GET /api/admin/audit', O, '/api/admin/audit');
  await record(
    'admin-board-transfer',
    'POST /api/admin/boards/{b}/transfer',
    O,
    `/api/admin/boards/${budget.id}/transfer`,
    {
      user_id: admin.id,
    },
  );
  await record(
    'admin-board-delete',
    'DELETE /api/admin/boards/{b}',
    O,
    `/api/admin/boards/${budget.id}`,
  );
  await record('backups-run', 'POST /api/admin/backups/run', O, '/api/admin/backups/run', {});
  await record('backups', 'GET /api/admin/backups', O, '/api/admin/backups');
  const laptop = { ...DEVICE, device_fingerprint: 'old-laptop', device_name: 'Old laptop' };
  await signIn(viewer.email, viewer.password, laptop);
  const devices = await record('devices', 'GET /api/devices', O, '/api/devices');
  const device = ((devices.devices ?? devices) as Any[]).find((d) =>
    JSON.stringify(d).includes('Old laptop'),
  );
  await record('device-save', 'PATCH /api/devices/{d}', O, `/api/devices/${device.id}`, {
    device_name: 'Site laptop',
  });
  await record(
    'device-wipe',
    'POST /api/devices/{d}/wipe',
    O,
    `/api/devices/${device.id}/wipe`,
    {},
  );
  await record(
    'device-revoke',
    'POST /api/devices/{d}/revoke',
    O,
    `/api/devices/${device.id}/revoke`,
    {},
  );

  // The account: its details, password and sessions, and a forgotten password.
  const V2 = await signIn(viewer.email, viewer.password);
  void V2;
  await record('account-save', 'PATCH /api/account', V, '/api/account', { job_title: 'Surveyor' });
  await record('account-sessions', 'GET /api/account/sessions', V, '/api/account/sessions');
  await record(
    'account-sessions-revoke',
    'POST /api/account/sessions/revoke-others',
    V,
    '/api/account/sessions/revoke-others',
    {},
  );
  await record('account-password', 'POST /api/account/password', V, '/api/account/password', {
    current_password: viewer.password,
    new_password: 'a new viewer password',
    sign_out_other_devices: false,
  });
  await record(
    'password-forgot',
    'POST /api/auth/password/forgot',
    '',
    '/api/auth/password/forgot',
    {
      email: viewer.email,
    },
  );
  await record('password-reset', 'POST /api/auth/password/reset', '', '/api/auth/password/reset', {
    email: viewer.email,
    code: await mailedCode(),
    new_password: 'a reset viewer password',
  });

  // Sign-in security: turning two-factor sign-in on, signing in with it, and off again.
  await record('mfa-status', 'GET /api/auth/mfa/status', E, '/api/auth/mfa/status');
  await record('mfa-methods', 'GET /api/auth/mfa/methods', '', '/api/auth/mfa/methods');
  const begun = await record(
    'mfa-enrol-begin',
    'POST /api/auth/mfa/enrol/begin',
    E,
    '/api/auth/mfa/enrol/begin',
    {},
  );
  const enrol = await record(
    'mfa-enrol-start',
    'POST /api/auth/mfa/enrol/start',
    E,
    '/api/auth/mfa/enrol/start',
    {
      challenge: begun.challenge,
      method: 'totp',
      destination: '',
    },
  );
  const secret = enrol.secret as string;
  await record(
    'mfa-enrol-confirm',
    'POST /api/auth/mfa/enrol/confirm',
    E,
    '/api/auth/mfa/enrol/confirm',
    {
      challenge: begun.challenge,
      code: totp(secret, await nowSeconds()),
    },
  );
  await record('mfa-status-on', 'GET /api/auth/mfa/status', E, '/api/auth/mfa/status');
  const step = await call('', 'POST', '/api/auth/login', {
    email: editor.email,
    password: editor.password,
    ...DEVICE,
  });
  kept.set('login-second-step', { route: 'POST /api/auth/login', reply: step });
  const verified = await record(
    'mfa-verify',
    'POST /api/auth/mfa/verify',
    '',
    '/api/auth/mfa/verify',
    {
      challenge: step.challenge,
      code: await freshCode(secret),
    },
  );
  const E2 = verified.token as string;
  await record('mfa-recovery', 'POST /api/auth/mfa/recovery', E2, '/api/auth/mfa/recovery', {
    code: await freshCode(secret),
  });
  await record('mfa-disable', 'POST /api/auth/mfa/disable', E2, '/api/auth/mfa/disable', {
    code: await freshCode(secret),
  });
  await record('logout', 'POST /api/auth/logout', E2, '/api/auth/logout', {});
  // Once the company requires a second factor, a sign-in without one asks to set it up.
  await call(O, 'PATCH', '/api/company', { mfa_required: true });
  const setUp = await call('', 'POST', '/api/auth/login', {
    email: viewer.email,
    password: 'a reset viewer password',
    ...DEVICE,
  });
  kept.set('login-second-step-setup', { route: 'POST /api/auth/login', reply: setUp });
  // Emailed codes, chosen at that step, and one sent again.
  await call('', 'POST', '/api/auth/mfa/enrol/start', {
    challenge: setUp.challenge,
    method: 'email',
    destination: '',
  });
  await record('mfa-resend', 'POST /api/auth/mfa/resend', '', '/api/auth/mfa/resend', {
    challenge: setUp.challenge,
  });
}
