CREATE TABLE IF NOT EXISTS notes (
  id             TEXT PRIMARY KEY,
  title          TEXT NOT NULL DEFAULT '',
  body           TEXT NOT NULL DEFAULT '',
  color          TEXT NOT NULL DEFAULT 'default',
  pinned         INTEGER NOT NULL DEFAULT 0,
  pos            REAL NOT NULL DEFAULT 0,
  reminder_at    INTEGER,
  reminder_fired INTEGER NOT NULL DEFAULT 0,
  links          TEXT NOT NULL DEFAULT '[]',
  created_at     INTEGER NOT NULL,
  updated_at     INTEGER NOT NULL,
  deleted_at     INTEGER
);
CREATE INDEX IF NOT EXISTS idx_notes_order ON notes(pinned, pos);
CREATE INDEX IF NOT EXISTS idx_notes_reminder ON notes(reminder_at, reminder_fired);
