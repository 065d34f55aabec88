-- The team server's own tables. They sit beside the program's board schema in one database.
-- Times are milliseconds since 1970. Secrets are kept only as hashes (passwords: scrypt;
-- session tokens, sign-in challenges, recovery and reset codes: SHA-256 hex).

CREATE TABLE IF NOT EXISTS team_company (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  name TEXT NOT NULL DEFAULT '',
  signup_mode TEXT NOT NULL DEFAULT 'closed' CHECK (signup_mode IN ('open', 'approval', 'closed')),
  allowed_domains TEXT NOT NULL DEFAULT '[]',
  mfa_required INTEGER NOT NULL DEFAULT 0,
  -- How mail leaves the server; NULL while no delivery route is set.
  mail_route TEXT,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS team_users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  name TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL DEFAULT 'editor'
    CHECK (role IN ('viewer', 'commenter', 'editor', 'admin', 'owner')),
  status TEXT NOT NULL DEFAULT 'active'
    CHECK (status IN ('active', 'pending', 'suspended', 'removed')),
  password_hash TEXT NOT NULL,
  must_change_password INTEGER NOT NULL DEFAULT 0,
  job_title TEXT,
  phone TEXT,
  dob TEXT,
  bio TEXT,
  avatar TEXT,
  profile_complete INTEGER NOT NULL DEFAULT 0,
  mfa_method TEXT CHECK (mfa_method IN ('totp', 'email')),
  mfa_secret TEXT,
  -- The last TOTP time step accepted, so a code is never taken twice.
  mfa_last_step INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  last_login_at INTEGER,
  last_failed_login_at INTEGER
);

CREATE TABLE IF NOT EXISTS team_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  device_fingerprint TEXT NOT NULL DEFAULT '',
  device_name TEXT NOT NULL DEFAULT '',
  remember INTEGER NOT NULL DEFAULT 0,
  issued_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  last_seen_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS team_sessions_user ON team_sessions(user_id);

CREATE TABLE IF NOT EXISTS team_devices (
  fingerprint TEXT PRIMARY KEY,
  user_id TEXT REFERENCES team_users(id) ON DELETE SET NULL,
  name TEXT NOT NULL DEFAULT '',
  os TEXT NOT NULL DEFAULT '',
  app_version TEXT NOT NULL DEFAULT '',
  first_seen_at INTEGER NOT NULL,
  last_seen_at INTEGER NOT NULL,
  wipe_requested INTEGER NOT NULL DEFAULT 0,
  wiped_at INTEGER
);

-- A sign-in between its password and its session: a forced password change, two-factor
-- set-up or a code to enter.
CREATE TABLE IF NOT EXISTS team_challenges (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  stage TEXT NOT NULL CHECK (stage IN ('password_change', 'setup', 'mfa')),
  remember INTEGER NOT NULL DEFAULT 0,
  device TEXT NOT NULL DEFAULT '{}',
  enrol_method TEXT,
  enrol_secret TEXT,
  code_hash TEXT,
  code_expires_at INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  expires_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS team_recovery_codes (
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  used_at INTEGER,
  PRIMARY KEY (user_id, code_hash)
);

CREATE TABLE IF NOT EXISTS team_reset_codes (
  email TEXT NOT NULL COLLATE NOCASE,
  code_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used_at INTEGER
);
CREATE INDEX IF NOT EXISTS team_reset_codes_email ON team_reset_codes(email, created_at);

CREATE TABLE IF NOT EXISTS team_banned_emails (
  email TEXT PRIMARY KEY COLLATE NOCASE,
  reason TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS team_workspaces (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS team_members (
  workspace_id TEXT NOT NULL REFERENCES team_workspaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  role TEXT NOT NULL DEFAULT 'editor',
  PRIMARY KEY (workspace_id, user_id)
);

-- Every change to a board, numbered per board, so a client can ask what changed since.
CREATE TABLE IF NOT EXISTS team_board_changes (
  board_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  kind TEXT NOT NULL,
  data TEXT NOT NULL DEFAULT '{}',
  user_id TEXT,
  at INTEGER NOT NULL,
  PRIMARY KEY (board_id, seq)
);
