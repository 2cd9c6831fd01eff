-- Upgrade file TP_updatecfg12.1.db: stored SQL that brings an older main file
-- up to the schema version of the program (the dbver row of xt_accountset).
-- The shipped main file is already at version 14, so no statement ships.

BEGIN;

-- Upgrade statements: one SQL statement per row. versionno is the version the
-- statement leads to; flag 1 rows of all pending versions run in a first
-- transaction, flag 0 rows in a second one; recid orders them.
CREATE TABLE detaildb (
    recid       INTEGER PRIMARY KEY,
    versionno   INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    flag        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    content     TEXT DEFAULT ''
);

CREATE INDEX idx_detaildb_version ON detaildb (versionno, flag, recid);

COMMIT;
