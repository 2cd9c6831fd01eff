-- Default columns of the mix-ratio template lines ("配比编号模板1"): the template editor edits
-- them and the template list shows them. 产品编号 opens the material picker (pop-up panel 1),
-- 单位 the unit picker (panel 0); 金额 is always 数量 × 单价 and read-only.
-- And the multi-product picker's list ("选择产品主项"), read-only.
BEGIN;
DELETE FROM xt_gridcfg WHERE gridname IN ('配比编号模板1', '选择产品主项');
INSERT INTO xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, b_colcaption, e_colcaption,
    m_colcaption, m_colwidth, m_colno, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
    d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_popupcontrolflag) VALUES
('配比编号模板1', 'tablecode', '', '产品编号', '', '', '产品编号', 160, 1, 1, 5, 0, 0, '', 0, 4, 0, 1),
('配比编号模板1', 'name', '', '产品名称', '', '', '产品名称', 180, 2, 1, 0, 0, 0, '', 0, 4, 0, 0),
('配比编号模板1', 'goodsmodal', '', '规格型号', '', '', '规格型号', 120, 3, 1, 0, 0, 0, '', 0, 4, 0, 0),
('配比编号模板1', 'unit_name', '', '单位', '', '', '单位', 40, 4, 1, 5, 0, 0, '', 0, 4, 0, 0),
('配比编号模板1', 'brand_name', '', '品牌', '', '', '品牌', 90, 5, 1, 5, 0, 0, '', 0, 4, 0, 0),
('配比编号模板1', 'color_name', '', '颜色', '', '', '颜色', 90, 6, 1, 5, 0, 0, '', 0, 4, 0, 0),
('配比编号模板1', 'qty', '', '数量', '', '', '数量', 90, 7, 1, 4, 0, 4, '#.####', 1, 5, 0, 0),
('配比编号模板1', 'price', '', '单价', '', '', '单价', 90, 8, 1, 4, 0, 10, '#.##########', 0, 4, 0, 0),
('配比编号模板1', 'amt', '', '金额', '', '', '金额', 100, 9, 1, 4, 1, 4, '#.####', 1, 5, 0, 0),
('配比编号模板1', 'd_remark', '', '说明', '', '', '说明', 200, 10, 1, 8, 0, 0, '', 0, 4, 0, 0),
('选择产品主项', 'tablecode', '', '产品编号', '', '', '产品编号', 110, 1, 1, 0, 1, 0, '', 0, 4, 0, 0),
('选择产品主项', 'name', '', '产品名称', '', '', '产品名称', 170, 2, 1, 0, 1, 0, '', 0, 4, 0, 0),
('选择产品主项', 'goodsmodal', '', '规格型号', '', '', '规格型号', 110, 3, 1, 0, 1, 0, '', 0, 4, 0, 0),
('选择产品主项', 'unit_name', '', '单位', '', '', '单位', 50, 4, 1, 0, 1, 0, '', 0, 4, 0, 0),
('选择产品主项', 'by_goodstype', '', '产品类别', '', '', '产品类别', 100, 5, 1, 0, 1, 0, '', 0, 4, 0, 0),
('选择产品主项', 'costprice', '', '成本价', '', '', '成本价', 90, 6, 1, 4, 1, 10, '#.##########', 0, 4, 0, 0),
('选择产品主项', 'curstock', '', '账面库存', '', '', '账面库存', 90, 7, 1, 4, 1, 2, '#.##', 0, 4, 0, 0),
('选择产品主项', 'namecode', '', '助记码', '', '', '助记码', 80, 8, 1, 0, 1, 0, '', 0, 4, 0, 0),
('选择产品主项', 'remark', '', '备注', '', '', '备注', 160, 9, 1, 0, 1, 0, '', 0, 4, 0, 0);
COMMIT;
