-- Grid file TP_gridcfg12.1.db: the default column layouts of the data grids.
-- The program only reads it; an operator's own copy of a layout lives in
-- aa_stafflvcfg of the main file, which has the same columns (without
-- gridcfgid, plus stafflvcfgid and staffid).

BEGIN;

-- Default grid column layouts: one row per column of a named grid
-- (caption, width, order, visibility, bound field, editor kind, read-only,
-- decimals, display format, footer and group summaries, picker panel).
-- gridcfgid must stay the first column: the layout save skips the first field.
CREATE TABLE xt_gridcfg (
    gridcfgid             INTEGER PRIMARY KEY,
    gridname              TEXT COLLATE NOCASE DEFAULT '',
    s_truecolname         TEXT COLLATE NOCASE DEFAULT '',
    s_bycolname           TEXT COLLATE NOCASE DEFAULT '',
    d_colcaption          TEXT DEFAULT '',
    b_colcaption          TEXT DEFAULT '',
    e_colcaption          TEXT DEFAULT '',
    m_colcaption          TEXT DEFAULT '',
    m_colwidth            INTEGER DEFAULT 100,
    m_colno               INTEGER DEFAULT 0,
    m_showflag            INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 1,
    d_colproperties       INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_readonly            INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_decimalplaces       INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_coldisplayformat    TEXT DEFAULT '',
    d_footer              INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_totalfooterkind     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_totalfooterposition INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_groupfooter         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_groupfooterkind     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_groupfooterposition INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_groupfooterformat   TEXT DEFAULT '',
    d_popupcontrolflag    INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

CREATE INDEX idx_xt_gridcfg_gridname ON xt_gridcfg (gridname, m_showflag, m_colno);

COMMIT;
