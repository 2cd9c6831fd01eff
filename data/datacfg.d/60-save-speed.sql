-- Material lines are never looked up by product: the stock moves and the reports reach them
-- through their note (saleid) or scan them whole. An index on goodsid only cost every saved
-- note eight scattered leaf-page writes.
DROP INDEX IF EXISTS idx_ss_goodsdetail_goods;
