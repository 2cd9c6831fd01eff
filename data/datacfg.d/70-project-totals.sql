-- Running sums of every project's valid delivery notes (billstate 0), kept by triggers, so a
-- save refreshes aa_company.t_g_qty/t_c_qty with one key look-up instead of re-summing all of a
-- busy project's notes. The triggers see every write to ss_sale, whoever makes it, so the sums
-- stay exact; a project's stored totals that went astray are still put right by its next save.
-- The volume is summed in whole millionths of a cubic metre: integer sums never drift however
-- often a note is voided and restored.
BEGIN;

CREATE TABLE ss_projecttotals (
    companyid   INTEGER PRIMARY KEY,
    qty_micro   INTEGER NOT NULL DEFAULT 0,
    trips       INTEGER NOT NULL DEFAULT 0
);

INSERT INTO ss_projecttotals (companyid, qty_micro, trips)
    SELECT companyid, sum(cast(round(c_g_qty * 1000000) AS INTEGER)), count(*)
    FROM ss_sale WHERE billstate = 0 AND companyid IS NOT NULL GROUP BY companyid;

CREATE TRIGGER trg_ss_sale_totals_insert AFTER INSERT ON ss_sale
WHEN new.billstate = 0 AND new.companyid IS NOT NULL
BEGIN
    INSERT INTO ss_projecttotals (companyid, qty_micro, trips)
        VALUES (new.companyid, cast(round(new.c_g_qty * 1000000) AS INTEGER), 1)
        ON CONFLICT (companyid) DO UPDATE SET qty_micro = qty_micro + excluded.qty_micro, trips = trips + 1;
END;

CREATE TRIGGER trg_ss_sale_totals_delete AFTER DELETE ON ss_sale
WHEN old.billstate = 0 AND old.companyid IS NOT NULL
BEGIN
    UPDATE ss_projecttotals
        SET qty_micro = qty_micro - cast(round(old.c_g_qty * 1000000) AS INTEGER), trips = trips - 1
        WHERE companyid = old.companyid;
END;

CREATE TRIGGER trg_ss_sale_totals_update AFTER UPDATE OF billstate, companyid, c_g_qty ON ss_sale
WHEN (old.billstate = 0 AND old.companyid IS NOT NULL) OR (new.billstate = 0 AND new.companyid IS NOT NULL)
BEGIN
    UPDATE ss_projecttotals
        SET qty_micro = qty_micro - cast(round(old.c_g_qty * 1000000) AS INTEGER), trips = trips - 1
        WHERE companyid = old.companyid AND old.billstate = 0;
    INSERT INTO ss_projecttotals (companyid, qty_micro, trips)
        SELECT new.companyid, cast(round(new.c_g_qty * 1000000) AS INTEGER), 1
        WHERE new.billstate = 0 AND new.companyid IS NOT NULL
        ON CONFLICT (companyid) DO UPDATE SET qty_micro = qty_micro + excluded.qty_micro, trips = trips + 1;
END;

COMMIT;
