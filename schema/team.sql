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
-- set-up or a code to enter; or two-factor set-up opened from a signed-in account.
CREATE TABLE IF NOT EXISTS team_challenges (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  stage TEXT NOT NULL CHECK (stage IN ('password_change', 'setup', 'account', 'mfa')),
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

-- A board's small documents, one per kind (progress tracking, display settings, written
-- documents), and its scrum document: whole JSON texts with a revision that every accepted
-- write raises by one, so a write based on an older revision is refused.
CREATE TABLE IF NOT EXISTS team_board_docs (
  board_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  doc TEXT NOT NULL,
  rev INTEGER NOT NULL,
  updated_by TEXT,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (board_id, kind)
);
CREATE TABLE IF NOT EXISTS team_scrum_docs (
  board_id TEXT PRIMARY KEY,
  doc TEXT NOT NULL,
  rev INTEGER NOT NULL,
  updated_by TEXT,
  updated_at INTEGER NOT NULL
);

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

-- The cover each board shows to every member: `value` is "", "theme", "c:" + a catalogue name
-- or "u:" + the board id for an uploaded picture, kept apart in team_cover_images so the list
-- never carries pictures. `updated_at` only grows, so a client can tell a new picture by it.
CREATE TABLE IF NOT EXISTS team_covers (
  board_id TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  updated_by TEXT
);
CREATE TABLE IF NOT EXISTS team_cover_images (
  board_id TEXT PRIMARY KEY,
  data TEXT NOT NULL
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

-- The company forum. Its times are seconds since 1970, as the forum's clients expect. An author
-- who leaves keeps their words, shown as a former member.
CREATE TABLE IF NOT EXISTS team_forum_threads (
  id TEXT PRIMARY KEY,
  category TEXT NOT NULL DEFAULT 'general',
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  author_id TEXT REFERENCES team_users(id) ON DELETE SET NULL,
  pinned INTEGER NOT NULL DEFAULT 0,
  locked INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  edited_at INTEGER
);
CREATE INDEX IF NOT EXISTS team_forum_threads_category ON team_forum_threads(category);

CREATE TABLE IF NOT EXISTS team_forum_posts (
  id TEXT PRIMARY KEY,
  thread_id TEXT NOT NULL REFERENCES team_forum_threads(id) ON DELETE CASCADE,
  author_id TEXT REFERENCES team_users(id) ON DELETE SET NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  edited_at INTEGER
);
CREATE INDEX IF NOT EXISTS team_forum_posts_thread ON team_forum_posts(thread_id, created_at);

-- One vote per person and item; `kind` is thread or post. Removed with the item by the routes.
CREATE TABLE IF NOT EXISTS team_forum_votes (
  kind TEXT NOT NULL CHECK (kind IN ('thread', 'post')),
  item_id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  value INTEGER NOT NULL CHECK (value IN (-1, 1)),
  PRIMARY KEY (kind, item_id, user_id)
);

CREATE TABLE IF NOT EXISTS team_forum_polls (
  thread_id TEXT PRIMARY KEY REFERENCES team_forum_threads(id) ON DELETE CASCADE,
  multi INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS team_forum_poll_options (
  id TEXT PRIMARY KEY,
  thread_id TEXT NOT NULL REFERENCES team_forum_polls(thread_id) ON DELETE CASCADE,
  pos INTEGER NOT NULL,
  label TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS team_forum_poll_options_thread ON team_forum_poll_options(thread_id);
CREATE TABLE IF NOT EXISTS team_forum_poll_votes (
  option_id TEXT NOT NULL REFERENCES team_forum_poll_options(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  PRIMARY KEY (option_id, user_id)
);

-- Community moderators: people who may pin, lock and remove in the forum and nothing else.
CREATE TABLE IF NOT EXISTS team_forum_moderators (
  user_id TEXT PRIMARY KEY REFERENCES team_users(id) ON DELETE CASCADE
);

-- The jobs board. `closing_date` is YYYY-MM-DD; a job past it takes no applications.
CREATE TABLE IF NOT EXISTS team_jobs (
  id TEXT PRIMARY KEY,
  author_id TEXT REFERENCES team_users(id) ON DELETE SET NULL,
  title TEXT NOT NULL,
  location TEXT NOT NULL,
  contract TEXT NOT NULL,
  salary TEXT NOT NULL,
  summary TEXT NOT NULL,
  responsibilities TEXT NOT NULL,
  qualifications TEXT NOT NULL,
  closing_date TEXT NOT NULL,
  closed INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);

-- One application per person and job, with its C.V. kept in the database.
CREATE TABLE IF NOT EXISTS team_job_applications (
  id TEXT PRIMARY KEY,
  job_id TEXT NOT NULL REFERENCES team_jobs(id) ON DELETE CASCADE,
  applicant_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  about TEXT NOT NULL,
  experience TEXT NOT NULL,
  cv_name TEXT NOT NULL,
  cv_size INTEGER NOT NULL,
  cv_bytes BLOB NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (job_id, applicant_id)
);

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

-- Chat: company channels anyone may join, private groups and direct messages (one per pair,
-- `dm_key` holding the two user ids in order). `last_seq` numbers the conversation's messages.
CREATE TABLE IF NOT EXISTS team_chat_channels (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('channel', 'group', 'dm')),
  name TEXT NOT NULL DEFAULT '',
  topic TEXT NOT NULL DEFAULT '',
  is_private INTEGER NOT NULL DEFAULT 1,
  dm_key TEXT UNIQUE,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  last_seq INTEGER NOT NULL DEFAULT 0,
  last_message_at INTEGER
);

-- A member reads from `history_from` (0: everything) and has read up to `last_read_seq`.
CREATE TABLE IF NOT EXISTS team_chat_members (
  channel_id TEXT NOT NULL REFERENCES team_chat_channels(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  role TEXT NOT NULL DEFAULT 'member' CHECK (role IN ('owner', 'member')),
  last_read_seq INTEGER NOT NULL DEFAULT 0,
  history_from INTEGER NOT NULL DEFAULT 0,
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (channel_id, user_id)
);
CREATE INDEX IF NOT EXISTS team_chat_members_user ON team_chat_members(user_id);

-- `mentions` is a JSON list of user ids; `link` a JSON object naming a board and maybe an item.
CREATE TABLE IF NOT EXISTS team_chat_messages (
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES team_chat_channels(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  author_id TEXT,
  kind TEXT NOT NULL DEFAULT 'text' CHECK (kind IN ('text', 'system')),
  body TEXT NOT NULL DEFAULT '',
  reply_to TEXT,
  mentions TEXT NOT NULL DEFAULT '[]',
  mention_all INTEGER NOT NULL DEFAULT 0,
  link TEXT,
  created_at INTEGER NOT NULL,
  edited_at INTEGER,
  deleted_at INTEGER,
  UNIQUE (channel_id, seq)
);
CREATE INDEX IF NOT EXISTS team_chat_messages_created ON team_chat_messages(created_at);

CREATE TABLE IF NOT EXISTS team_chat_reactions (
  message_id TEXT NOT NULL REFERENCES team_chat_messages(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  emoji TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (message_id, user_id, emoji)
);

-- Who a message mentioned (by name, or everyone with @here), and when they read the mention.
CREATE TABLE IF NOT EXISTS team_chat_mentions (
  message_id TEXT NOT NULL REFERENCES team_chat_messages(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  read_at INTEGER,
  PRIMARY KEY (message_id, user_id)
);
CREATE INDEX IF NOT EXISTS team_chat_mentions_user ON team_chat_mentions(user_id, read_at);


-- Company announcements: owners and administrators post, everyone reads.
CREATE TABLE IF NOT EXISTS team_announcements (
  id TEXT PRIMARY KEY,
  author_id TEXT,
  author_name TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL DEFAULT 'notice',
  event_at INTEGER,
  pinned INTEGER NOT NULL DEFAULT 0,
  ack_required INTEGER NOT NULL DEFAULT 0,
  show_banner INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);

-- Each person's read and acknowledgement of an announcement.
CREATE TABLE IF NOT EXISTS team_announcement_marks (
  announcement_id TEXT NOT NULL REFERENCES team_announcements(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  read_at INTEGER,
  acked_at INTEGER,
  PRIMARY KEY (announcement_id, user_id)
);

-- A task one person sends another (or themselves); only those two see it.
CREATE TABLE IF NOT EXISTS team_tasks (
  id TEXT PRIMARY KEY,
  creator_id TEXT NOT NULL,
  assignee_id TEXT NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL DEFAULT '',
  priority TEXT NOT NULL DEFAULT 'medium',
  due_at INTEGER,
  board_id TEXT,
  item_id TEXT,
  link_label TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'open',
  completed_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS team_tasks_creator ON team_tasks(creator_id);
CREATE INDEX IF NOT EXISTS team_tasks_assignee ON team_tasks(assignee_id);

CREATE TABLE IF NOT EXISTS team_task_updates (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES team_tasks(id) ON DELETE CASCADE,
  author_id TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS team_task_updates_task ON team_task_updates(task_id, created_at);

-- What the team adds to an item's comment (a row of the program's updates): who wrote it, whom
-- it mentions, and its edit, resolution and deletion.
CREATE TABLE IF NOT EXISTS team_comment_marks (
  comment_id TEXT PRIMARY KEY REFERENCES updates_(id) ON DELETE CASCADE,
  author_id TEXT,
  mentions TEXT NOT NULL DEFAULT '[]',
  edited_at INTEGER,
  resolved_at INTEGER,
  deleted_at INTEGER
);

-- A person mentioned in an item comment, until they read it.
CREATE TABLE IF NOT EXISTS team_comment_mentions (
  id TEXT PRIMARY KEY,
  comment_id TEXT NOT NULL REFERENCES updates_(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  board_id TEXT NOT NULL,
  item_id TEXT NOT NULL,
  excerpt TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  read_at INTEGER
);
CREATE INDEX IF NOT EXISTS team_comment_mentions_user ON team_comment_mentions(user_id, created_at);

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

-- Each sign-in: a session issued (ok 1) or a wrong password (ok 0). Read by the
-- administrators' sign-in report.
CREATE TABLE IF NOT EXISTS team_sign_ins (
  user_id TEXT NOT NULL REFERENCES team_users(id) ON DELETE CASCADE,
  at INTEGER NOT NULL,
  ok INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS team_sign_ins_user ON team_sign_ins(user_id, at);

-- The server's own backups of the team's data, each a JSON file in the data folder's
-- "backups" folder named after its id. `status` is running, ok or failed.
CREATE TABLE IF NOT EXISTS team_backups (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('manual', 'scheduled')),
  status TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  finished_at INTEGER,
  bytes INTEGER NOT NULL DEFAULT 0,
  sha256 TEXT,
  boards INTEGER NOT NULL DEFAULT 0,
  items INTEGER NOT NULL DEFAULT 0,
  error TEXT
);

-- The answers of writes sent with an Idempotency-Key, stored in the write's own transaction:
-- `slot` is the digest of the person, the method and the key. Kept while a computer's offline
-- queue may send the write again, then pruned.
CREATE TABLE IF NOT EXISTS team_kept_answers (
  id INTEGER PRIMARY KEY,
  slot TEXT NOT NULL UNIQUE,
  status INTEGER NOT NULL,
  type TEXT NOT NULL,
  body TEXT NOT NULL,
  at INTEGER NOT NULL
);
