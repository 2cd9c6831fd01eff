-- Default columns of the supplier list ("厂商目录主项"). The same rows caption the labels of
-- the supplier edit dialog: every label there has a row whose d_colcaption is its caption.
-- No footer. Every column the dialog has a label for ships visible (a hidden one would blank
-- its label once the operator keeps his own layout); the audit columns ship hidden.
BEGIN;
DELETE FROM xt_gridcfg WHERE gridname = '厂商目录主项';
INSERT INTO xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, b_colcaption, e_colcaption,
    m_colcaption, m_colwidth, m_colno, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
    d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition) VALUES
('厂商目录主项', 'tablecode', '', '厂商编号', '', '', '厂商编号', 90, 1, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'name', '', '厂商名称', '', '', '厂商名称', 200, 2, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'namecode', '', '助记码', '', '', '助记码', 80, 3, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'by_providertype', '', '类别', '', '', '类别', 90, 4, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'linkman', '', '联系人', '', '', '联系人', 70, 5, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'phone', '', '联系电话', '', '', '联系电话', 110, 6, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'adr', '', '地址', '', '', '地址', 180, 7, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'bank_name', '', '开户银行', '', '', '开户银行', 130, 8, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'bank_no', '', '开户账号', '', '', '开户账号', 150, 9, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'tax_no', '', '税号', '', '', '税号', 150, 10, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'useflag', '', '停用标志', '', '', '停用标志', 64, 11, 1, 2, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'remark', '', '备注', '', '', '备注', 180, 12, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'zip', '', '邮编', '', '', '邮编', 70, 13, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'wxcode', '', '微信', '', '', '微信', 100, 14, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'qq', '', 'QQ', '', '', 'QQ', 90, 15, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'url', '', '网址', '', '', '网址', 140, 16, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'e_mail', '', '邮箱', '', '', '邮箱', 140, 17, 1, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'startdate', '', '建档日期', '', '', '建档日期', 86, 18, 0, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'updatetime', '', '更新时间', '', '', '更新时间', 130, 19, 0, 0, 1, 0, '', 0, 4, 0),
('厂商目录主项', 'updateop', '', '更新人', '', '', '更新人', 70, 20, 0, 0, 1, 0, '', 0, 4, 0);
COMMIT;
