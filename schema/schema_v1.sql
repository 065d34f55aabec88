-- Velora :: schema v1
PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS meta (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS boards (
  id          TEXT PRIMARY KEY,
  name        TEXT NOT NULL,
  icon        TEXT DEFAULT '📋',
  color       TEXT DEFAULT '#56C271',
  kind        TEXT DEFAULT 'project',
  description TEXT DEFAULT '',
  created_at  INTEGER NOT NULL,
  updated_at  INTEGER NOT NULL,
  archived    INTEGER NOT NULL DEFAULT 0,
  deleted_at  INTEGER
);

CREATE TABLE IF NOT EXISTS groups_ (
  id        TEXT PRIMARY KEY,
  board_id  TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  title     TEXT NOT NULL,
  color     TEXT NOT NULL DEFAULT '#56C271',
  pos       REAL NOT NULL,
  collapsed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_groups_board ON groups_(board_id, pos);

CREATE TABLE IF NOT EXISTS columns_ (
  id       TEXT PRIMARY KEY,
  board_id TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  title    TEXT NOT NULL,
  type     TEXT NOT NULL,
  settings TEXT NOT NULL DEFAULT '{}',
  pos      REAL NOT NULL,
  width    INTEGER NOT NULL DEFAULT 160,
  hidden   INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_columns_board ON columns_(board_id, pos);

CREATE TABLE IF NOT EXISTS items (
  id         TEXT PRIMARY KEY,
  board_id   TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  group_id   TEXT REFERENCES groups_(id) ON DELETE CASCADE,
  parent_id  TEXT REFERENCES items(id) ON DELETE CASCADE,
  name       TEXT NOT NULL DEFAULT 'New item',
  pos        REAL NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted_at INTEGER
);
CREATE INDEX IF NOT EXISTS idx_items_board ON items(board_id, group_id, pos);
CREATE INDEX IF NOT EXISTS idx_items_parent ON items(parent_id);

CREATE TABLE IF NOT EXISTS cells (
  item_id   TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  column_id TEXT NOT NULL REFERENCES columns_(id) ON DELETE CASCADE,
  value     TEXT NOT NULL DEFAULT 'null',
  PRIMARY KEY (item_id, column_id)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS deps (
  id      TEXT PRIMARY KEY,
  pred_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  succ_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  type    TEXT NOT NULL DEFAULT 'FS',
  lag     INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_deps_pair ON deps(pred_id, succ_id);

CREATE TABLE IF NOT EXISTS updates_ (
  id         TEXT PRIMARY KEY,
  item_id    TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  parent_id  TEXT REFERENCES updates_(id) ON DELETE CASCADE,
  author     TEXT NOT NULL DEFAULT 'Me',
  body       TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_updates_item ON updates_(item_id, created_at);

CREATE TABLE IF NOT EXISTS files_ (
  id        TEXT PRIMARY KEY,
  board_id  TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  item_id   TEXT REFERENCES items(id) ON DELETE CASCADE,
  update_id TEXT REFERENCES updates_(id) ON DELETE CASCADE,
  name      TEXT NOT NULL,
  rel_path  TEXT NOT NULL,
  bytes     INTEGER NOT NULL DEFAULT 0,
  mime      TEXT DEFAULT '',
  added_at  INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS people (
  id             TEXT PRIMARY KEY,
  name           TEXT NOT NULL,
  email          TEXT DEFAULT '',
  avatar         TEXT DEFAULT '',
  color          TEXT DEFAULT '#6C5CE7',
  tz             TEXT DEFAULT 'Europe/London',
  capacity_hours REAL NOT NULL DEFAULT 40
);

CREATE TABLE IF NOT EXISTS time_entries (
  id        TEXT PRIMARY KEY,
  item_id   TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  person_id TEXT,
  started   INTEGER NOT NULL,
  stopped   INTEGER,
  seconds   INTEGER NOT NULL DEFAULT 0,
  note      TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS automations (
  id         TEXT PRIMARY KEY,
  board_id   TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  name       TEXT NOT NULL,
  trigger    TEXT NOT NULL DEFAULT '{}',
  conditions TEXT NOT NULL DEFAULT '[]',
  actions    TEXT NOT NULL DEFAULT '[]',
  enabled    INTEGER NOT NULL DEFAULT 1,
  last_run   INTEGER,
  run_count  INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS outbox (
  id         TEXT PRIMARY KEY,
  kind       TEXT NOT NULL,
  payload    TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  sent_at    INTEGER,
  attempts   INTEGER NOT NULL DEFAULT 0,
  last_error TEXT
);

CREATE TABLE IF NOT EXISTS audit (
  id        INTEGER PRIMARY KEY AUTOINCREMENT,
  ts        INTEGER NOT NULL,
  actor     TEXT NOT NULL DEFAULT 'Me',
  board_id  TEXT,
  entity    TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  action    TEXT NOT NULL,
  field     TEXT,
  before    TEXT,
  after     TEXT
);
CREATE INDEX IF NOT EXISTS idx_audit_board ON audit(board_id, ts DESC);

CREATE TABLE IF NOT EXISTS views_ (
  id       TEXT PRIMARY KEY,
  board_id TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  name     TEXT NOT NULL,
  kind     TEXT NOT NULL,
  config   TEXT NOT NULL DEFAULT '{}',
  pos      REAL NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS templates (
  id       TEXT PRIMARY KEY,
  name     TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT 'Custom',
  icon     TEXT DEFAULT '📦',
  payload  TEXT NOT NULL
);

CREATE VIRTUAL TABLE IF NOT EXISTS search USING fts5( item_id UNINDEXED, board_id UNINDEXED, name, blob );

INSERT OR IGNORE INTO meta(key, value) VALUES ('schema_version', '1');

CREATE TABLE IF NOT EXISTS automation_fires (
  rule_id  TEXT NOT NULL,
  item_id  TEXT NOT NULL DEFAULT '',
  fire_key TEXT NOT NULL,
  fired_at INTEGER NOT NULL,
  PRIMARY KEY (rule_id, item_id, fire_key)
);
CREATE INDEX IF NOT EXISTS idx_autofires_at ON automation_fires(fired_at);

CREATE TABLE IF NOT EXISTS automation_log (
  id        INTEGER PRIMARY KEY AUTOINCREMENT,
  ts        INTEGER NOT NULL,
  board_id  TEXT,
  rule_id   TEXT,
  rule_name TEXT,
  item_id   TEXT,
  event     TEXT,
  outcome   TEXT NOT NULL,
  detail    TEXT
);
CREATE INDEX IF NOT EXISTS idx_autolog_ts ON automation_log(ts);

CREATE TABLE IF NOT EXISTS contacts (
  id         TEXT PRIMARY KEY,
  board_id   TEXT NOT NULL,
  name       TEXT NOT NULL,
  role       TEXT NOT NULL DEFAULT '',
  company    TEXT NOT NULL DEFAULT '',
  email      TEXT NOT NULL DEFAULT '',
  phone      TEXT NOT NULL DEFAULT '',
  notes      TEXT NOT NULL DEFAULT '',
  pos        REAL NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_contacts_board ON contacts(board_id);
