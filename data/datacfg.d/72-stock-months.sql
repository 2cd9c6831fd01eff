-- Each material's stock movements of valid bills (billstate 0) summed by the month of the
-- bill's date (its first seven characters), kept by triggers on the bills and their lines, so
-- the stock summary takes the opening stock from a few hundred rows per month instead of
-- re-reading every line of the file's history. Stock-in lines count on the in side, delivery
-- notes' material lines on the out side (its figures and its actual 实际 figures). Sums are in
-- whole millionths: integer sums never drift however often a bill is voided and restored.
-- Keyed by month first: a month's rows of all materials share a few pages, so a save dirties
-- those few pages, not one per material, and the summary reads the months before a day as one
-- range.
-- A change to a bill or a line takes out what it counted before and adds what it counts now;
-- a save that writes a bill's date, state or lines unchanged (or its date within the month)
-- moves nothing and runs nothing.
BEGIN;

CREATE TABLE ss_stockmonths (
    goodsid     INTEGER NOT NULL,
    month       TEXT NOT NULL,
    in_qty      INTEGER NOT NULL DEFAULT 0,
    in_amt      INTEGER NOT NULL DEFAULT 0,
    out_qty     INTEGER NOT NULL DEFAULT 0,
    out_amt     INTEGER NOT NULL DEFAULT 0,
    out_fqty    INTEGER NOT NULL DEFAULT 0,
    out_famt    INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (month, goodsid)
) WITHOUT ROWID;

INSERT INTO ss_stockmonths (goodsid, month, out_qty, out_amt, out_fqty, out_famt)
    SELECT l.goodsid, substr(b.billdate, 1, 7), sum(cast(round(ifnull(l.qty,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.amt,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.f_qty,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.f_amt,0)*1000000) AS INTEGER))
    FROM ss_goodsdetail l JOIN ss_sale b ON b.saleid = l.saleid
    WHERE b.billstate = 0 AND b.billdate IS NOT NULL AND l.goodsid IS NOT NULL
    GROUP BY 1, 2
    ON CONFLICT (month, goodsid) DO UPDATE SET out_qty = out_qty + excluded.out_qty, out_amt = out_amt + excluded.out_amt, out_fqty = out_fqty + excluded.out_fqty, out_famt = out_famt + excluded.out_famt;

INSERT INTO ss_stockmonths (goodsid, month, in_qty, in_amt)
    SELECT l.goodsid, substr(b.billdate, 1, 7), sum(cast(round(ifnull(l.qty,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.amt,0)*1000000) AS INTEGER))
    FROM pp_purchasedetail l JOIN pp_purchase b ON b.purchaseid = l.purchaseid
    WHERE b.billstate = 0 AND b.billdate IS NOT NULL AND l.goodsid IS NOT NULL
    GROUP BY 1, 2
    ON CONFLICT (month, goodsid) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_amt = in_amt + excluded.in_amt;

-- stock-in lines
CREATE TRIGGER trg_pp_purchasedetail_stock_insert AFTER INSERT ON pp_purchasedetail
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, in_qty, in_amt)
        SELECT new.goodsid, substr(b.billdate, 1, 7), cast(round(ifnull(new.qty,0)*1000000) AS INTEGER), cast(round(ifnull(new.amt,0)*1000000) AS INTEGER)
        FROM pp_purchase b WHERE b.purchaseid = new.purchaseid AND b.billstate = 0 AND b.billdate IS NOT NULL
            AND new.goodsid IS NOT NULL
        ON CONFLICT (month, goodsid) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_amt = in_amt + excluded.in_amt;
END;

CREATE TRIGGER trg_pp_purchasedetail_stock_delete AFTER DELETE ON pp_purchasedetail
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, in_qty, in_amt)
        SELECT old.goodsid, substr(b.billdate, 1, 7), -cast(round(ifnull(old.qty,0)*1000000) AS INTEGER), -cast(round(ifnull(old.amt,0)*1000000) AS INTEGER)
        FROM pp_purchase b WHERE b.purchaseid = old.purchaseid AND b.billstate = 0 AND b.billdate IS NOT NULL
            AND old.goodsid IS NOT NULL
        ON CONFLICT (month, goodsid) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_amt = in_amt + excluded.in_amt;
END;

CREATE TRIGGER trg_pp_purchasedetail_stock_update AFTER UPDATE OF purchaseid, goodsid, qty, amt ON pp_purchasedetail
WHEN old.purchaseid IS NOT new.purchaseid OR old.goodsid IS NOT new.goodsid OR old.qty IS NOT new.qty OR old.amt IS NOT new.amt
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, in_qty, in_amt)
        SELECT old.goodsid, substr(b.billdate, 1, 7), -cast(round(ifnull(old.qty,0)*1000000) AS INTEGER), -cast(round(ifnull(old.amt,0)*1000000) AS INTEGER)
        FROM pp_purchase b WHERE b.purchaseid = old.purchaseid AND b.billstate = 0 AND b.billdate IS NOT NULL
            AND old.goodsid IS NOT NULL
        ON CONFLICT (month, goodsid) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_amt = in_amt + excluded.in_amt;
    INSERT INTO ss_stockmonths (goodsid, month, in_qty, in_amt)
        SELECT new.goodsid, substr(b.billdate, 1, 7), cast(round(ifnull(new.qty,0)*1000000) AS INTEGER), cast(round(ifnull(new.amt,0)*1000000) AS INTEGER)
        FROM pp_purchase b WHERE b.purchaseid = new.purchaseid AND b.billstate = 0 AND b.billdate IS NOT NULL
            AND new.goodsid IS NOT NULL
        ON CONFLICT (month, goodsid) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_amt = in_amt + excluded.in_amt;
END;

CREATE TRIGGER trg_pp_purchase_stock_insert AFTER INSERT ON pp_purchase
WHEN new.billstate = 0 AND new.billdate IS NOT NULL
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, in_qty, in_amt)
        SELECT l.goodsid, substr(new.billdate, 1, 7), sum(cast(round(ifnull(l.qty,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.amt,0)*1000000) AS INTEGER))
        FROM pp_purchasedetail l WHERE l.purchaseid = new.purchaseid AND new.billstate = 0 AND new.billdate IS NOT NULL
            AND l.goodsid IS NOT NULL GROUP BY l.goodsid
        ON CONFLICT (month, goodsid) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_amt = in_amt + excluded.in_amt;
END;

CREATE TRIGGER trg_pp_purchase_stock_delete AFTER DELETE ON pp_purchase
WHEN old.billstate = 0 AND old.billdate IS NOT NULL
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, in_qty, in_amt)
        SELECT l.goodsid, substr(old.billdate, 1, 7), -sum(cast(round(ifnull(l.qty,0)*1000000) AS INTEGER)), -sum(cast(round(ifnull(l.amt,0)*1000000) AS INTEGER))
        FROM pp_purchasedetail l WHERE l.purchaseid = old.purchaseid AND old.billstate = 0 AND old.billdate IS NOT NULL
            AND l.goodsid IS NOT NULL GROUP BY l.goodsid
        ON CONFLICT (month, goodsid) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_amt = in_amt + excluded.in_amt;
END;

CREATE TRIGGER trg_pp_purchase_stock_update AFTER UPDATE OF purchaseid, billstate, billdate ON pp_purchase
WHEN (old.billstate = 0 OR new.billstate = 0)
    AND (old.purchaseid IS NOT new.purchaseid OR old.billstate IS NOT new.billstate
         OR substr(old.billdate, 1, 7) IS NOT substr(new.billdate, 1, 7))
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, in_qty, in_amt)
        SELECT l.goodsid, substr(old.billdate, 1, 7), -sum(cast(round(ifnull(l.qty,0)*1000000) AS INTEGER)), -sum(cast(round(ifnull(l.amt,0)*1000000) AS INTEGER))
        FROM pp_purchasedetail l WHERE l.purchaseid = old.purchaseid AND old.billstate = 0 AND old.billdate IS NOT NULL
            AND l.goodsid IS NOT NULL GROUP BY l.goodsid
        ON CONFLICT (month, goodsid) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_amt = in_amt + excluded.in_amt;
    INSERT INTO ss_stockmonths (goodsid, month, in_qty, in_amt)
        SELECT l.goodsid, substr(new.billdate, 1, 7), sum(cast(round(ifnull(l.qty,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.amt,0)*1000000) AS INTEGER))
        FROM pp_purchasedetail l WHERE l.purchaseid = new.purchaseid AND new.billstate = 0 AND new.billdate IS NOT NULL
            AND l.goodsid IS NOT NULL GROUP BY l.goodsid
        ON CONFLICT (month, goodsid) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_amt = in_amt + excluded.in_amt;
END;

-- delivery-note material lines
CREATE TRIGGER trg_ss_goodsdetail_stock_insert AFTER INSERT ON ss_goodsdetail
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, out_qty, out_amt, out_fqty, out_famt)
        SELECT new.goodsid, substr(b.billdate, 1, 7), cast(round(ifnull(new.qty,0)*1000000) AS INTEGER), cast(round(ifnull(new.amt,0)*1000000) AS INTEGER), cast(round(ifnull(new.f_qty,0)*1000000) AS INTEGER), cast(round(ifnull(new.f_amt,0)*1000000) AS INTEGER)
        FROM ss_sale b WHERE b.saleid = new.saleid AND b.billstate = 0 AND b.billdate IS NOT NULL
            AND new.goodsid IS NOT NULL
        ON CONFLICT (month, goodsid) DO UPDATE SET out_qty = out_qty + excluded.out_qty, out_amt = out_amt + excluded.out_amt, out_fqty = out_fqty + excluded.out_fqty, out_famt = out_famt + excluded.out_famt;
END;

CREATE TRIGGER trg_ss_goodsdetail_stock_delete AFTER DELETE ON ss_goodsdetail
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, out_qty, out_amt, out_fqty, out_famt)
        SELECT old.goodsid, substr(b.billdate, 1, 7), -cast(round(ifnull(old.qty,0)*1000000) AS INTEGER), -cast(round(ifnull(old.amt,0)*1000000) AS INTEGER), -cast(round(ifnull(old.f_qty,0)*1000000) AS INTEGER), -cast(round(ifnull(old.f_amt,0)*1000000) AS INTEGER)
        FROM ss_sale b WHERE b.saleid = old.saleid AND b.billstate = 0 AND b.billdate IS NOT NULL
            AND old.goodsid IS NOT NULL
        ON CONFLICT (month, goodsid) DO UPDATE SET out_qty = out_qty + excluded.out_qty, out_amt = out_amt + excluded.out_amt, out_fqty = out_fqty + excluded.out_fqty, out_famt = out_famt + excluded.out_famt;
END;

CREATE TRIGGER trg_ss_goodsdetail_stock_update AFTER UPDATE OF saleid, goodsid, qty, amt, f_qty, f_amt ON ss_goodsdetail
WHEN old.saleid IS NOT new.saleid OR old.goodsid IS NOT new.goodsid OR old.qty IS NOT new.qty OR old.amt IS NOT new.amt
    OR old.f_qty IS NOT new.f_qty OR old.f_amt IS NOT new.f_amt
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, out_qty, out_amt, out_fqty, out_famt)
        SELECT old.goodsid, substr(b.billdate, 1, 7), -cast(round(ifnull(old.qty,0)*1000000) AS INTEGER), -cast(round(ifnull(old.amt,0)*1000000) AS INTEGER), -cast(round(ifnull(old.f_qty,0)*1000000) AS INTEGER), -cast(round(ifnull(old.f_amt,0)*1000000) AS INTEGER)
        FROM ss_sale b WHERE b.saleid = old.saleid AND b.billstate = 0 AND b.billdate IS NOT NULL
            AND old.goodsid IS NOT NULL
        ON CONFLICT (month, goodsid) DO UPDATE SET out_qty = out_qty + excluded.out_qty, out_amt = out_amt + excluded.out_amt, out_fqty = out_fqty + excluded.out_fqty, out_famt = out_famt + excluded.out_famt;
    INSERT INTO ss_stockmonths (goodsid, month, out_qty, out_amt, out_fqty, out_famt)
        SELECT new.goodsid, substr(b.billdate, 1, 7), cast(round(ifnull(new.qty,0)*1000000) AS INTEGER), cast(round(ifnull(new.amt,0)*1000000) AS INTEGER), cast(round(ifnull(new.f_qty,0)*1000000) AS INTEGER), cast(round(ifnull(new.f_amt,0)*1000000) AS INTEGER)
        FROM ss_sale b WHERE b.saleid = new.saleid AND b.billstate = 0 AND b.billdate IS NOT NULL
            AND new.goodsid IS NOT NULL
        ON CONFLICT (month, goodsid) DO UPDATE SET out_qty = out_qty + excluded.out_qty, out_amt = out_amt + excluded.out_amt, out_fqty = out_fqty + excluded.out_fqty, out_famt = out_famt + excluded.out_famt;
END;

CREATE TRIGGER trg_ss_sale_stock_insert AFTER INSERT ON ss_sale
WHEN new.billstate = 0 AND new.billdate IS NOT NULL
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, out_qty, out_amt, out_fqty, out_famt)
        SELECT l.goodsid, substr(new.billdate, 1, 7), sum(cast(round(ifnull(l.qty,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.amt,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.f_qty,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.f_amt,0)*1000000) AS INTEGER))
        FROM ss_goodsdetail l WHERE l.saleid = new.saleid AND new.billstate = 0 AND new.billdate IS NOT NULL
            AND l.goodsid IS NOT NULL GROUP BY l.goodsid
        ON CONFLICT (month, goodsid) DO UPDATE SET out_qty = out_qty + excluded.out_qty, out_amt = out_amt + excluded.out_amt, out_fqty = out_fqty + excluded.out_fqty, out_famt = out_famt + excluded.out_famt;
END;

CREATE TRIGGER trg_ss_sale_stock_delete AFTER DELETE ON ss_sale
WHEN old.billstate = 0 AND old.billdate IS NOT NULL
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, out_qty, out_amt, out_fqty, out_famt)
        SELECT l.goodsid, substr(old.billdate, 1, 7), -sum(cast(round(ifnull(l.qty,0)*1000000) AS INTEGER)), -sum(cast(round(ifnull(l.amt,0)*1000000) AS INTEGER)), -sum(cast(round(ifnull(l.f_qty,0)*1000000) AS INTEGER)), -sum(cast(round(ifnull(l.f_amt,0)*1000000) AS INTEGER))
        FROM ss_goodsdetail l WHERE l.saleid = old.saleid AND old.billstate = 0 AND old.billdate IS NOT NULL
            AND l.goodsid IS NOT NULL GROUP BY l.goodsid
        ON CONFLICT (month, goodsid) DO UPDATE SET out_qty = out_qty + excluded.out_qty, out_amt = out_amt + excluded.out_amt, out_fqty = out_fqty + excluded.out_fqty, out_famt = out_famt + excluded.out_famt;
END;

CREATE TRIGGER trg_ss_sale_stock_update AFTER UPDATE OF saleid, billstate, billdate ON ss_sale
WHEN (old.billstate = 0 OR new.billstate = 0)
    AND (old.saleid IS NOT new.saleid OR old.billstate IS NOT new.billstate
         OR substr(old.billdate, 1, 7) IS NOT substr(new.billdate, 1, 7))
BEGIN
    INSERT INTO ss_stockmonths (goodsid, month, out_qty, out_amt, out_fqty, out_famt)
        SELECT l.goodsid, substr(old.billdate, 1, 7), -sum(cast(round(ifnull(l.qty,0)*1000000) AS INTEGER)), -sum(cast(round(ifnull(l.amt,0)*1000000) AS INTEGER)), -sum(cast(round(ifnull(l.f_qty,0)*1000000) AS INTEGER)), -sum(cast(round(ifnull(l.f_amt,0)*1000000) AS INTEGER))
        FROM ss_goodsdetail l WHERE l.saleid = old.saleid AND old.billstate = 0 AND old.billdate IS NOT NULL
            AND l.goodsid IS NOT NULL GROUP BY l.goodsid
        ON CONFLICT (month, goodsid) DO UPDATE SET out_qty = out_qty + excluded.out_qty, out_amt = out_amt + excluded.out_amt, out_fqty = out_fqty + excluded.out_fqty, out_famt = out_famt + excluded.out_famt;
    INSERT INTO ss_stockmonths (goodsid, month, out_qty, out_amt, out_fqty, out_famt)
        SELECT l.goodsid, substr(new.billdate, 1, 7), sum(cast(round(ifnull(l.qty,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.amt,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.f_qty,0)*1000000) AS INTEGER)), sum(cast(round(ifnull(l.f_amt,0)*1000000) AS INTEGER))
        FROM ss_goodsdetail l WHERE l.saleid = new.saleid AND new.billstate = 0 AND new.billdate IS NOT NULL
            AND l.goodsid IS NOT NULL GROUP BY l.goodsid
        ON CONFLICT (month, goodsid) DO UPDATE SET out_qty = out_qty + excluded.out_qty, out_amt = out_amt + excluded.out_amt, out_fqty = out_fqty + excluded.out_fqty, out_famt = out_famt + excluded.out_famt;
END;

COMMIT;
