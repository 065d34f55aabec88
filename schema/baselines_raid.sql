CREATE TABLE IF NOT EXISTS baselines (
  id         TEXT PRIMARY KEY,
  board_id   TEXT NOT NULL,
  name       TEXT NOT NULL,
  note       TEXT NOT NULL DEFAULT '',
  column_id  TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_baselines_board ON baselines(board_id, created_at DESC);
CREATE TABLE IF NOT EXISTS baseline_items (
  baseline_id TEXT NOT NULL,
  item_id     TEXT NOT NULL,
  name        TEXT NOT NULL DEFAULT '',
  start_ms    INTEGER,
  end_ms      INTEGER,
  status      TEXT,
  fields      TEXT,
  PRIMARY KEY (baseline_id, item_id)
);
CREATE TABLE IF NOT EXISTS raid (
  id          TEXT PRIMARY KEY,
  board_id    TEXT NOT NULL,
  kind        TEXT NOT NULL DEFAULT 'risk',
  title       TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  owner       TEXT NOT NULL DEFAULT '',
  impact      INTEGER NOT NULL DEFAULT 3,
  likelihood  INTEGER NOT NULL DEFAULT 3,
  status      TEXT NOT NULL DEFAULT 'open',
  mitigation  TEXT NOT NULL DEFAULT '',
  due         INTEGER,
  pos         REAL NOT NULL DEFAULT 0,
  created_at  INTEGER NOT NULL,
  updated_at  INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_raid_board ON raid(board_id, kind, pos);
CREATE TABLE IF NOT EXISTS raid_updates (
  id         TEXT PRIMARY KEY,
  raid_id    TEXT NOT NULL,
  board_id   TEXT NOT NULL DEFAULT '',
  body       TEXT NOT NULL DEFAULT '',
  prev       TEXT NOT NULL DEFAULT '',
  author     TEXT NOT NULL DEFAULT '',
  kind       TEXT NOT NULL DEFAULT 'note',
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_raid_upd ON raid_updates(raid_id, created_at DESC);
