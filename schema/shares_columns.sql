ALTER TABLE shares ADD COLUMN enc_key_hex TEXT;
ALTER TABLE shares ADD COLUMN verifier_hex TEXT;
ALTER TABLE shares ADD COLUMN snap_hash TEXT;
