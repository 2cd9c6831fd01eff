-- Default columns of the print style list ("打印配置"): name, title suffix, description, the
-- default flag as a check box and the template file. Every column is read-only.
BEGIN;
DELETE FROM xt_gridcfg WHERE gridname = '打印配置';
INSERT INTO xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, b_colcaption, e_colcaption,
    m_colcaption, m_colwidth, m_colno, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
    d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition) VALUES
('打印配置', 'stylename', '', '样式名称', '', '', '样式名称', 160, 1, 1, 0, 1, 0, '', 0, 4, 0),
('打印配置', 'MydefineName', '', '自定义抬头', '', '', '自定义抬头', 160, 2, 1, 0, 1, 0, '', 0, 4, 0),
('打印配置', 'remark', '', '说明', '', '', '说明', 260, 3, 1, 0, 1, 0, '', 0, 4, 0),
('打印配置', 'defaultstyle', '', '默认', '', '', '默认', 80, 4, 1, 2, 1, 0, '', 0, 4, 0),
('打印配置', 'PrintFile', '', '打印文件名称', '', '', '打印文件名称', 130, 5, 1, 0, 1, 0, '', 0, 4, 0);
COMMIT;
