-- Pages of the delivery-note list (newest note first) are found by walking note keys with
-- their date beside them: a deep page or a date-range page then reads this narrow index
-- instead of stepping over whole note rows. Keys only grow, so a save adds its entry at the
-- index's end.
CREATE INDEX IF NOT EXISTS idx_ss_sale_list ON ss_sale (saleid, billdate);
