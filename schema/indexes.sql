CREATE INDEX IF NOT EXISTS idx_audit_entity ON audit(entity, entity_id);
CREATE INDEX IF NOT EXISTS idx_cells_column ON cells(column_id);
CREATE INDEX IF NOT EXISTS idx_items_live ON items(board_id, deleted_at);
