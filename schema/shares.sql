CREATE TABLE IF NOT EXISTS shares (
  token        TEXT PRIMARY KEY,
  board_id     TEXT NOT NULL,
  url_secret   TEXT NOT NULL,
  salt_hex     TEXT NOT NULL,
  has_password INTEGER NOT NULL DEFAULT 0,
  ttl_days     INTEGER NOT NULL DEFAULT 30,
  created_at   INTEGER NOT NULL,
  last_push    INTEGER,
  expires_at   TEXT,
  enc_key_hex  TEXT,
  verifier_hex TEXT,
  snap_hash    TEXT
);
CREATE INDEX IF NOT EXISTS idx_shares_board ON shares(board_id);
