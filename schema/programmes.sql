CREATE TABLE IF NOT EXISTS programmes (
  id         TEXT PRIMARY KEY,
  name       TEXT NOT NULL,
  color      TEXT NOT NULL DEFAULT '',
  board_ids  TEXT NOT NULL DEFAULT '[]',
  pos        REAL NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
