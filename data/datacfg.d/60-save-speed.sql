-- Material lines are never looked up by product: the stock moves and the reports reach them
-- through their note (saleid) or scan them whole. An index on goodsid only cost every saved
-- note eight scattered leaf-page writes.
DROP INDEX IF EXISTS idx_ss_goodsdetail_goods;
-- Stock-in lines likewise: they are reached through their bill, and a 20-line bill wrote one
-- scattered leaf page of a goodsid index per line, half the pages of its save.
DROP INDEX IF EXISTS idx_pp_purchasedetail_gid;
