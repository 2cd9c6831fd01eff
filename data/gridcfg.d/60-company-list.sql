-- Default columns of the project list ("工程目录主项"). The same rows caption the labels of the
-- project edit dialog: every label there has a row whose d_colcaption is its caption. The
-- volumes and the number of deliveries are summed in the footer; by_plan is the delivered
-- volume as a percentage of the planned one (a progress bar, above 100 when delivered beyond
-- the plan); useprice shows the price policy's text. Contact details beyond the phone ship hidden.
BEGIN;
DELETE FROM xt_gridcfg WHERE gridname = '工程目录主项';
INSERT INTO xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, b_colcaption, e_colcaption,
    m_colcaption, m_colwidth, m_colno, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
    d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition) VALUES
('工程目录主项', 'tablecode', '', '工程编号', '', '', '工程编号', 90, 1, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'name', '', '工程名称', '', '', '工程名称', 190, 2, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'namecode', '', '助记码', '', '', '助记码', 80, 3, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'by_companytype', '', '类别', '', '', '类别', 90, 4, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'sgdw_name', '', '施工单位', '', '', '施工单位', 160, 5, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'p_g_qty', '', '计划方量', '', '', '计划方量', 80, 6, 1, 4, 1, 2, '#.##', 1, 5, 0),
('工程目录主项', 't_g_qty', '', '累计方量', '', '', '累计方量', 80, 7, 1, 4, 1, 2, '#.##', 1, 5, 0),
('工程目录主项', 't_c_qty', '', '累计车次', '', '', '累计车次', 70, 8, 1, 4, 1, 0, '#.#', 1, 5, 0),
('工程目录主项', 'by_plan', '', '完成进度', '', '', '完成进度', 100, 9, 1, 9, 1, 0, '', 0, 4, 0),
('工程目录主项', 'changerate', '', '转换比例', '', '', '转换比例', 70, 10, 1, 4, 1, 2, '#.#########', 0, 4, 0),
('工程目录主项', 'pactno', '', '合同编号', '', '', '合同编号', 100, 11, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'carno_range', '', '运距', '', '', '运距', 60, 12, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'linkman', '', '联系人', '', '', '联系人', 70, 13, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'phone', '', '联系电话', '', '', '联系电话', 110, 14, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'carea_name', '', '工程区域', '', '', '工程区域', 80, 15, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'useprice', '', '使用价格', '', '', '使用价格', 100, 16, 1, 3, 1, 0, '', 0, 4, 0),
('工程目录主项', 'adr', '', '地址', '', '', '地址', 180, 17, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'useflag', '', '停用标志', '', '', '停用标志', 64, 18, 1, 2, 1, 0, '', 0, 4, 0),
('工程目录主项', 'remark', '', '备注', '', '', '备注', 180, 19, 1, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'zip', '', '邮编', '', '', '邮编', 70, 20, 0, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'wxcode', '', '微信', '', '', '微信', 100, 21, 0, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'qq', '', 'QQ', '', '', 'QQ', 90, 22, 0, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'url', '', '网址', '', '', '网址', 140, 23, 0, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'e_mail', '', '邮箱', '', '', '邮箱', 140, 24, 0, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'startdate', '', '建档日期', '', '', '建档日期', 86, 25, 0, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'updatetime', '', '更新时间', '', '', '更新时间', 130, 26, 0, 0, 1, 0, '', 0, 4, 0),
('工程目录主项', 'updateop', '', '更新人', '', '', '更新人', 70, 27, 0, 0, 1, 0, '', 0, 4, 0);
COMMIT;
