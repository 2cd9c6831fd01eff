-- Default columns of the stock-in statistics (detail and summary), the stock summary and the
-- stock-warning list. In the stock summary s_bycolname names the band of a column (empty: the
-- material's own columns, 期初, 本期, 期末) and d_groupfooterformat the sub-band under 本期
-- (入库, 出库); its figures are summed under each category and in the footer.
BEGIN;
DELETE FROM xt_gridcfg WHERE gridname = '入库统计明细';
INSERT INTO xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, b_colcaption, e_colcaption,
    m_colcaption, m_colwidth, m_colno, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
    d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
    d_groupfooterkind, d_groupfooterposition, d_groupfooterformat) VALUES
('入库统计明细', 'billstate', '', '单据状态', '', '', '单据状态', 64, 1, 1, 3, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'billcode', '', '单据编号', '', '', '单据编号', 140, 2, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'billdate', '', '开单日期', '', '', '开单日期', 86, 3, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'cs_name', '', '厂商名称', '', '', '厂商名称', 180, 4, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'tablecode', '', '产品编号', '', '', '产品编号', 80, 5, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'name', '', '产品名称', '', '', '产品名称', 110, 6, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'goodsmodal', '', '规格型号', '', '', '规格型号', 90, 7, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'unit_name', '', '单位', '', '', '单位', 50, 8, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'qty', '', '数量', '', '', '数量', 90, 9, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, ''),
('入库统计明细', 'price', '', '单价', '', '', '单价', 80, 10, 1, 4, 1, 2, '#.##########', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'amt', '', '金额', '', '', '金额', 100, 11, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, ''),
('入库统计明细', 'd_remark', '', '明细备注', '', '', '明细备注', 120, 12, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'linkman', '', '联系人', '', '', '联系人', 70, 13, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'phone', '', '联系电话', '', '', '联系电话', 100, 14, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'ywy_name', '', '业务员', '', '', '业务员', 64, 15, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'department_name', '', '业务部门', '', '', '业务部门', 70, 16, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'fkfs_name', '', '付款方式', '', '', '付款方式', 70, 17, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'op_name', '', '开单人', '', '', '开单人', 64, 18, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'm_remark', '', '入库备注', '', '', '入库备注', 140, 19, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库统计明细', 'printqty', '', '打印次数', '', '', '打印次数', 64, 20, 0, 3, 1, 0, '', 0, 4, 0, 0, 4, 1, '');
DELETE FROM xt_gridcfg WHERE gridname = '入库汇总统计';
INSERT INTO xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, b_colcaption, e_colcaption,
    m_colcaption, m_colwidth, m_colno, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
    d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
    d_groupfooterkind, d_groupfooterposition, d_groupfooterformat) VALUES
('入库汇总统计', 'by_name', '', '统计项目', '', '', '统计项目', 220, 1, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库汇总统计', 'by_date', '', '年月', '', '', '年月', 80, 2, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('入库汇总统计', 'by_t_qty', '', '数量', '', '', '数量', 130, 3, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, ''),
('入库汇总统计', 'by_t_amt', '', '金额', '', '', '金额', 140, 4, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, '');
DELETE FROM xt_gridcfg WHERE gridname = '库存汇总统计';
INSERT INTO xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, b_colcaption, e_colcaption,
    m_colcaption, m_colwidth, m_colno, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
    d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
    d_groupfooterkind, d_groupfooterposition, d_groupfooterformat) VALUES
('库存汇总统计', 'tablecode', '', '产品编号', '', '', '产品编号', 80, 1, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存汇总统计', 'name', '', '产品名称', '', '', '产品名称', 120, 2, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存汇总统计', 'goodsmodal', '', '规格型号', '', '', '规格型号', 90, 3, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存汇总统计', 'unit_name', '', '单位', '', '', '单位', 48, 4, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存汇总统计', 'by_goodstype', '', '产品类别', '', '', '产品类别', 90, 5, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存汇总统计', 'goodsflag', '', '产品属性', '', '', '产品属性', 60, 6, 0, 3, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存汇总统计', 'by_start_qty', '期初', '数量', '', '', '数量', 84, 7, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, ''),
('库存汇总统计', 'by_start_amt', '期初', '金额', '', '', '金额', 96, 8, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, ''),
('库存汇总统计', 'by_start_f_qty', '期初', '实际数量', '', '', '实际数量', 84, 9, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, ''),
('库存汇总统计', 'by_start_f_amt', '期初', '实际金额', '', '', '实际金额', 96, 10, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, ''),
('库存汇总统计', 'by_curin_qty', '本期', '数量', '', '', '数量', 84, 11, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, '入库'),
('库存汇总统计', 'by_curin_amt', '本期', '金额', '', '', '金额', 96, 12, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, '入库'),
('库存汇总统计', 'by_curout_qty', '本期', '数量', '', '', '数量', 84, 13, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, '出库'),
('库存汇总统计', 'by_curout_amt', '本期', '金额', '', '', '金额', 96, 14, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, '出库'),
('库存汇总统计', 'by_curout_f_qty', '本期', '实际数量', '', '', '实际数量', 84, 15, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, '出库'),
('库存汇总统计', 'by_curout_f_amt', '本期', '实际金额', '', '', '实际金额', 96, 16, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, '出库'),
('库存汇总统计', 'by_end_qty', '期末', '数量', '', '', '数量', 84, 17, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, ''),
('库存汇总统计', 'by_end_amt', '期末', '金额', '', '', '金额', 96, 18, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, ''),
('库存汇总统计', 'by_end_f_qty', '期末', '实际数量', '', '', '实际数量', 84, 19, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, ''),
('库存汇总统计', 'by_end_f_amt', '期末', '实际金额', '', '', '实际金额', 96, 20, 1, 4, 1, 2, '#.####', 1, 5, 0, 1, 5, 1, '');
DELETE FROM xt_gridcfg WHERE gridname = '库存提醒主项';
INSERT INTO xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, b_colcaption, e_colcaption,
    m_colcaption, m_colwidth, m_colno, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
    d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
    d_groupfooterkind, d_groupfooterposition, d_groupfooterformat) VALUES
('库存提醒主项', 'by_stocktype', '', '帐面库存类型', '', '', '帐面库存类型', 104, 1, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'tablecode', '', '产品编号', '', '', '产品编号', 80, 2, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'name', '', '产品名称', '', '', '产品名称', 120, 3, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'goodsmodal', '', '规格型号', '', '', '规格型号', 90, 4, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'unit_name', '', '单位', '', '', '单位', 48, 5, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'by_providertype', '', '产品类别', '', '', '产品类别', 90, 6, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'curstock', '', '帐面库存', '', '', '帐面库存', 90, 7, 1, 4, 1, 2, '#.##', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'minstock', '', '最小库存', '', '', '最小库存', 84, 8, 1, 4, 1, 2, '#.##', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'maxstock', '', '最大库存', '', '', '最大库存', 84, 9, 1, 4, 1, 2, '#.##', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'by_stockqty', '', '帐面偏差数量', '', '', '帐面偏差数量', 96, 10, 1, 4, 1, 2, '#.##', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'by_f_stocktype', '', '实际库存类型', '', '', '实际库存类型', 104, 11, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'f_curstock', '', '实际库存', '', '', '实际库存', 90, 12, 1, 4, 1, 2, '#.##', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'by_f_stockqty', '', '实际偏差数量', '', '', '实际偏差数量', 96, 13, 1, 4, 1, 2, '#.##', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'price', '', '单价', '', '', '单价', 80, 14, 0, 4, 1, 2, '#.##########', 0, 4, 0, 0, 4, 1, ''),
('库存提醒主项', 'remark', '', '备注', '', '', '备注', 160, 15, 1, 0, 1, 0, '', 0, 4, 0, 0, 4, 1, '');
COMMIT;
