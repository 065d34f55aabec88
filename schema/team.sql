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

-- Every changed row of a board, numbered per board (`seq`), so a client can ask what changed
-- since. `kind` names what changed (board, group, column, item, cell, dep, or another part
-- such as view or raid) and `data` its id (for a cell: item id, a tab, column id). Written by
-- the server's triggers in the transaction of the write itself.
CREATE TABLE IF NOT EXISTS team_board_changes (
  board_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  kind TEXT NOT NULL,
  data TEXT NOT NULL DEFAULT '{}',
  user_id TEXT,
  at INTEGER NOT NULL,
  PRIMARY KEY (board_id, seq)
);

-- What a team adds to a board of the program's own schema. `seq` is the number of the board's
-- last change; `version` counts the writes.
CREATE TABLE IF NOT EXISTS team_boards (
  board_id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  visibility TEXT NOT NULL DEFAULT 'workspace'
    CHECK (visibility IN ('private', 'workspace', 'company')),
  created_by TEXT,
  seq INTEGER NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 0,
  budget REAL,
  currency TEXT
);
CREATE INDEX IF NOT EXISTS team_boards_workspace ON team_boards(workspace_id);

CREATE TABLE IF NOT EXISTS team_board_members (
  board_id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  role TEXT NOT NULL DEFAULT 'editor'
    CHECK (role IN ('viewer', 'commenter', 'editor', 'admin', 'owner')),
  PRIMARY KEY (board_id, user_id)
);
CREATE INDEX IF NOT EXISTS team_board_members_user ON team_board_members(user_id);

-- A desktop's check-out of a board: recorded and listed, never a lock.
CREATE TABLE IF NOT EXISTS team_checkouts (
  id TEXT PRIMARY KEY,
  board_id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  purpose TEXT NOT NULL DEFAULT '',
  device TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  released_at INTEGER,
  released_by TEXT
);
CREATE INDEX IF NOT EXISTS team_checkouts_board ON team_checkouts(board_id, released_at);

-- Preferences a user keeps across computers (favourites, Home layout).
CREATE TABLE IF NOT EXISTS team_prefs (
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  key TEXT NOT NULL,
  value TEXT,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, key)
);

-- Company-wide settings kept as JSON objects: 'branding', 'policy'.
CREATE TABLE IF NOT EXISTS team_settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL DEFAULT '{}'
);

-- Files attached to a board on the server, kept in the database itself.
CREATE TABLE IF NOT EXISTS team_files (
  id TEXT PRIMARY KEY,
  board_id TEXT NOT NULL,
  name TEXT NOT NULL,
  size INTEGER NOT NULL,
  bytes BLOB NOT NULL,
  created_by TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS team_files_board ON team_files(board_id);

-- Notes are personal on the server: each belongs to the user who wrote it.
CREATE TABLE IF NOT EXISTS team_note_owners (
  note_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS team_note_owners_user ON team_note_owners(user_id);

-- Reminders the program's due check claimed for a user other than the one who asked, kept
-- until their owner asks.
CREATE TABLE IF NOT EXISTS team_notes_due (
  note_id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  note TEXT NOT NULL,
  claimed_at INTEGER NOT NULL,
  PRIMARY KEY (note_id, user_id)
);

-- Who may see a saved template of the program's `templates`: its maker alone (personal) or
-- everyone (company, published by an administrator).
CREATE TABLE IF NOT EXISTS team_templates (
  template_id TEXT PRIMARY KEY,
  owner_id TEXT,
  visibility TEXT NOT NULL DEFAULT 'personal' CHECK (visibility IN ('personal', 'company'))
);

-- Built-in templates an administrator hid from the team, by kind (board, doc).
CREATE TABLE IF NOT EXISTS team_hidden_builtins (
  kind TEXT NOT NULL,
  key TEXT NOT NULL,
  PRIMARY KEY (kind, key)
);

-- Document templates exist only on the server.
CREATE TABLE IF NOT EXISTS team_doc_templates (
  id TEXT PRIMARY KEY,
  owner_id TEXT,
  visibility TEXT NOT NULL DEFAULT 'personal' CHECK (visibility IN ('personal', 'company')),
  template TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL
);

-- Who works on a board (the workload's roster): a user of the team, or a named outsider.
CREATE TABLE IF NOT EXISTS team_roster (
  id TEXT PRIMARY KEY,
  board_id TEXT NOT NULL,
  user_id TEXT REFERENCES team_users(id) ON DELETE CASCADE,
  name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  capacity_hours REAL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS team_roster_board ON team_roster(board_id);

-- What a person is told: a connection request or acceptance, a job application, a task
-- assigned, a mention. `data` holds what the client shows and where a click leads.
CREATE TABLE IF NOT EXISTS team_notifications (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  data TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL,
  read_at INTEGER
);
CREATE INDEX IF NOT EXISTS team_notifications_user ON team_notifications(user_id, created_at);

-- What a workspace carries beyond its name. The default workspace has no row: it is public
-- and everyone is in it.
CREATE TABLE IF NOT EXISTS team_workspace_details (
  workspace_id TEXT PRIMARY KEY REFERENCES team_workspaces(id) ON DELETE CASCADE,
  visibility TEXT NOT NULL DEFAULT 'private' CHECK (visibility IN ('private', 'public')),
  description TEXT NOT NULL DEFAULT '',
  cover TEXT,
  icon TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT '',
  created_by TEXT
);

-- One person's side of a connection with another: both sides have a row while anything is
-- between them, and each sees only their own (a decline or a block is not told).
CREATE TABLE IF NOT EXISTS team_connections (
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  peer_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  state TEXT NOT NULL
    CHECK (state IN ('outgoing', 'incoming', 'connected', 'declined', 'blocked')),
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, peer_id)
);

-- The presence each user last reported; older than two minutes it reads as offline.
CREATE TABLE IF NOT EXISTS team_presence (
  user_id TEXT PRIMARY KEY REFERENCES team_users(id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  seen_at INTEGER NOT NULL
);

-- A request for more access to a board, answered by whoever manages it.
CREATE TABLE IF NOT EXISTS team_access_requests (
  id TEXT PRIMARY KEY,
  board_id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  want_role TEXT NOT NULL CHECK (want_role IN ('viewer', 'commenter', 'editor')),
  note TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'granted', 'declined')),
  created_at INTEGER NOT NULL,
  answered_by TEXT,
  answered_at INTEGER
);
CREATE INDEX IF NOT EXISTS team_access_requests_board ON team_access_requests(board_id, status);
CREATE INDEX IF NOT EXISTS team_access_requests_user ON team_access_requests(user_id);

-- What administrators did: every administrative action, newest last.
CREATE TABLE IF NOT EXISTS team_audit (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ts INTEGER NOT NULL,
  actor_id TEXT,
  action TEXT NOT NULL,
  target TEXT NOT NULL DEFAULT '',
  detail TEXT NOT NULL DEFAULT ''
);

-- Computers an administrator removed: their sessions ended and they count as removed.
CREATE TABLE IF NOT EXISTS team_device_revocations (
  fingerprint TEXT PRIMARY KEY,
  revoked_at INTEGER NOT NULL
);
