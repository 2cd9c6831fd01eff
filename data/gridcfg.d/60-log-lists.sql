-- Default columns of the three log lists: the system log and a bill's operation log over
-- xt_log, the backup log over xt_baklog (its key column ships hidden). Every column is
-- read-only; nothing is summed.
BEGIN;
DELETE FROM xt_gridcfg WHERE gridname IN ('系统日志', '操作日志', '备份日志');
INSERT INTO xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, b_colcaption, e_colcaption,
    m_colcaption, m_colwidth, m_colno, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
    d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition) VALUES
('系统日志', 'op_name', '', '操作员', '', '', '操作员', 90, 1, 1, 0, 1, 0, '', 0, 4, 0),
('系统日志', 'opdate', '', '操作时间', '', '', '操作时间', 150, 2, 1, 0, 1, 0, '', 0, 4, 0),
('系统日志', 'billcode', '', '单据编号', '', '', '单据编号', 150, 3, 1, 0, 1, 0, '', 0, 4, 0),
('系统日志', 'opcontent', '', '事件', '', '', '事件', 400, 4, 1, 0, 1, 0, '', 0, 4, 0),
('操作日志', 'op_name', '', '操作员', '', '', '操作员', 90, 1, 1, 0, 1, 0, '', 0, 4, 0),
('操作日志', 'opdate', '', '操作时间', '', '', '操作时间', 150, 2, 1, 0, 1, 0, '', 0, 4, 0),
('操作日志', 'billcode', '', '单据编号', '', '', '单据编号', 150, 3, 1, 0, 1, 0, '', 0, 4, 0),
('操作日志', 'opcontent', '', '事件', '', '', '事件', 400, 4, 1, 0, 1, 0, '', 0, 4, 0),
('备份日志', 'baklogid', '', 'ID', '', '', 'ID', 30, 1, 0, 0, 1, 0, '', 0, 4, 0),
('备份日志', 'bakdate', '', '备份时间', '', '', '备份时间', 150, 2, 1, 0, 1, 0, '', 0, 4, 0),
('备份日志', 'accountname', '', '类型', '', '', '类型', 100, 3, 1, 0, 1, 0, '', 0, 4, 0),
('备份日志', 'operator', '', '操作员', '', '', '操作员', 100, 4, 1, 0, 1, 0, '', 0, 4, 0),
('备份日志', 'bakfile', '', '备份文件', '', '', '备份文件', 500, 5, 1, 0, 1, 0, '', 0, 4, 0);
COMMIT;
