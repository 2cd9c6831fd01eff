-- Sums of every project's valid delivery notes (billstate 0) by stretch of keys, kept by
-- triggers, at two widths: 1,024 keys (shift 10) and 65,536 keys (shift 16). A project's
-- total is the sum of its wide stretches (a few rows at any file size), so a save refreshes
-- aa_company.t_g_qty/t_c_qty without re-summing a busy project's notes; a note's running sum
-- is the project's wide stretches before the note's, the narrow ones before it inside its wide
-- stretch and the project's notes before it inside its narrow one: a bounded read wherever the
-- note lies. The width leads the key, so the wide stretches of all projects lie together (few
-- pages, read for many projects at once). The triggers see every write to ss_sale, whoever
-- makes it, so the sums stay exact.
-- The volume is summed in whole millionths of a cubic metre: integer sums never drift however
-- often a note is voided and restored.
BEGIN;

CREATE TABLE ss_projectstretches (
    companyid   INTEGER NOT NULL,
    shift       INTEGER NOT NULL,
    stretch     INTEGER NOT NULL,
    qty_micro   INTEGER NOT NULL DEFAULT 0,
    trips       INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (shift, companyid, stretch)
) WITHOUT ROWID;

INSERT INTO ss_projectstretches (companyid, shift, stretch, qty_micro, trips)
    SELECT s.companyid, w.shift, s.saleid >> w.shift, sum(cast(round(s.c_g_qty * 1000000) AS INTEGER)), count(*)
    FROM ss_sale s, (SELECT 10 AS shift UNION ALL SELECT 16) w
    WHERE s.billstate = 0 AND s.companyid IS NOT NULL GROUP BY 1, 2, 3;

CREATE TRIGGER trg_ss_sale_stretches_insert AFTER INSERT ON ss_sale
WHEN new.billstate = 0 AND new.companyid IS NOT NULL
BEGIN
    INSERT INTO ss_projectstretches (companyid, shift, stretch, qty_micro, trips)
        SELECT new.companyid, w.shift, new.saleid >> w.shift, cast(round(new.c_g_qty * 1000000) AS INTEGER), 1
        FROM (SELECT 10 AS shift UNION ALL SELECT 16) w WHERE 1
        ON CONFLICT (shift, companyid, stretch) DO UPDATE SET qty_micro = qty_micro + excluded.qty_micro, trips = trips + 1;
END;

CREATE TRIGGER trg_ss_sale_stretches_delete AFTER DELETE ON ss_sale
WHEN old.billstate = 0 AND old.companyid IS NOT NULL
BEGIN
    UPDATE ss_projectstretches
        SET qty_micro = qty_micro - cast(round(old.c_g_qty * 1000000) AS INTEGER), trips = trips - 1
        WHERE companyid = old.companyid AND shift = 10 AND stretch = old.saleid >> 10;
    UPDATE ss_projectstretches
        SET qty_micro = qty_micro - cast(round(old.c_g_qty * 1000000) AS INTEGER), trips = trips - 1
        WHERE companyid = old.companyid AND shift = 16 AND stretch = old.saleid >> 16;
END;

-- Only a change of what the sums depend on moves them: a save rewrites every column of a note.
CREATE TRIGGER trg_ss_sale_stretches_update AFTER UPDATE OF saleid, billstate, companyid, c_g_qty ON ss_sale
WHEN ((old.billstate = 0 AND old.companyid IS NOT NULL) OR (new.billstate = 0 AND new.companyid IS NOT NULL))
    AND (old.saleid IS NOT new.saleid OR old.billstate IS NOT new.billstate OR old.companyid IS NOT new.companyid
         OR old.c_g_qty IS NOT new.c_g_qty)
BEGIN
    UPDATE ss_projectstretches
        SET qty_micro = qty_micro - cast(round(old.c_g_qty * 1000000) AS INTEGER), trips = trips - 1
        WHERE old.billstate = 0 AND companyid = old.companyid AND shift = 10 AND stretch = old.saleid >> 10;
    UPDATE ss_projectstretches
        SET qty_micro = qty_micro - cast(round(old.c_g_qty * 1000000) AS INTEGER), trips = trips - 1
        WHERE old.billstate = 0 AND companyid = old.companyid AND shift = 16 AND stretch = old.saleid >> 16;
    INSERT INTO ss_projectstretches (companyid, shift, stretch, qty_micro, trips)
        SELECT new.companyid, w.shift, new.saleid >> w.shift, cast(round(new.c_g_qty * 1000000) AS INTEGER), 1
        FROM (SELECT 10 AS shift UNION ALL SELECT 16) w WHERE new.billstate = 0 AND new.companyid IS NOT NULL
        ON CONFLICT (shift, companyid, stretch) DO UPDATE SET qty_micro = qty_micro + excluded.qty_micro, trips = trips + 1;
END;

COMMIT;
