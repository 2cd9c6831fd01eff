-- Pages of the stock-in query list (newest bill first) are found by walking bill keys with
-- their date beside them: a deep page or a date-range page then reads this narrow index
-- instead of stepping over whole bill rows. Keys only grow, so a save adds its entry at the
-- index's end.
CREATE INDEX IF NOT EXISTS idx_pp_purchase_list ON pp_purchase (purchaseid, billdate);
