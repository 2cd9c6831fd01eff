-- Main data file TP_datacfg12.1.db: every business and system table and the
-- rows a new plant starts with.
--
-- Conventions of this file:
--   * every key is an INTEGER PRIMARY KEY named after the table without its
--     prefix; keys come from xt_tablekey, never from the engine (no AUTOINCREMENT);
--   * yes/no flags are INTEGER 1/0 and never NULL; money, prices, quantities and
--     stock are REAL and never NULL (a NULL written into them becomes the column
--     default, so sums and "curstock+qty" keep working);
--   * dates are TEXT 'yyyy-mm-dd', times TEXT 'yyyy-mm-dd hh:mm:ss', NULL when unset;
--   * names and codes compare case-insensitively (COLLATE NOCASE), as users expect
--     "c30" to find "C30"; passwords compare exactly;
--   * no foreign-key constraints: deletes of master data never cascade to bills,
--     which keep their names as text.

BEGIN;

-- ---------------------------------------------------------------------------
-- System tables
-- ---------------------------------------------------------------------------

-- Key counters: the highest key handed out per table.
CREATE TABLE xt_tablekey (
    tablename   TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    maxkey      INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Numbering rules of bill codes (billcode) and record codes (tablecode).
CREATE TABLE xt_billconfig (
    billconfigid    INTEGER PRIMARY KEY,
    billtype        TEXT COLLATE NOCASE DEFAULT '',
    billmark        TEXT COLLATE NOCASE DEFAULT '',
    codetype        TEXT COLLATE NOCASE DEFAULT '自定义',
    separator       TEXT DEFAULT '',
    startno         TEXT DEFAULT '0001',
    tablename       TEXT COLLATE NOCASE DEFAULT '',
    dateseparator   INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    notype          INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    departmentlimit INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    example         TEXT DEFAULT ''
);

-- System settings (typeflag 0) and the schema version mark (typeflag 1, cfgkey dbver).
CREATE TABLE xt_accountset (
    accountsetid    INTEGER PRIMARY KEY,
    typeflag        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    cfgkey          TEXT COLLATE NOCASE DEFAULT '',
    name            TEXT COLLATE NOCASE DEFAULT '',
    cfgvalues       TEXT DEFAULT '',
    remark          TEXT DEFAULT ''
);

-- The user's company: name heading the printed bills, contact data, profile.
CREATE TABLE xt_userinfo (
    userinfoid      INTEGER PRIMARY KEY,
    username        TEXT COLLATE NOCASE DEFAULT '',
    linkman         TEXT COLLATE NOCASE DEFAULT '',
    phone           TEXT DEFAULT '',
    fax             TEXT DEFAULT '',
    zip             TEXT DEFAULT '',
    adr             TEXT DEFAULT '',
    remark          TEXT DEFAULT ''
);

-- The remembered login of the login dialog (one row, only ever updated).
CREATE TABLE xt_userloginpwd (
    userloginpwdid  INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    pwd             TEXT DEFAULT ''
);

-- Granted rights: one seven-character right code per row and staff member.
CREATE TABLE xt_authoritydetail (
    authoritydetailid INTEGER PRIMARY KEY,
    staffid         INTEGER DEFAULT 0,
    tablecode       TEXT COLLATE NOCASE DEFAULT ''
);

-- Operation log of bills and settings (logflag 0 delivery note, 1 stock-in bill, 100 settings).
CREATE TABLE xt_log (
    logid           INTEGER PRIMARY KEY,
    op_name         TEXT COLLATE NOCASE DEFAULT '',
    opdate          TEXT,
    opcontent       TEXT DEFAULT '',
    billcode        TEXT COLLATE NOCASE DEFAULT '',
    billid          INTEGER DEFAULT 0,
    logflag         INTEGER DEFAULT 0
);

-- Backup log: one row per archive made.
CREATE TABLE xt_baklog (
    baklogid        INTEGER PRIMARY KEY,
    accountname     TEXT COLLATE NOCASE DEFAULT '',
    bakdate         TEXT,
    bakfile         TEXT DEFAULT '',
    operator        TEXT COLLATE NOCASE DEFAULT ''
);

-- Print styles: template file per style, five style types (flag 0-4).
CREATE TABLE pr_printcfg (
    printcfgid      INTEGER PRIMARY KEY,
    flag            INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    stylename       TEXT COLLATE NOCASE DEFAULT '',
    DefaultName     TEXT COLLATE NOCASE DEFAULT '',
    MydefineName    TEXT DEFAULT '',
    remark          TEXT DEFAULT '',
    PrintFile       TEXT COLLATE NOCASE DEFAULT '',
    curno           INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    defaultstyle    INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- ---------------------------------------------------------------------------
-- Staff, departments, operators' own grid layouts
-- ---------------------------------------------------------------------------

-- Staff and operators: personal data, role flags, login password, preferences.
-- loginpwd NULL means "no password set" (any password is accepted).
CREATE TABLE aa_staff (
    staffid         INTEGER PRIMARY KEY,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    phone           TEXT DEFAULT '',
    birthday        TEXT,
    sex             TEXT COLLATE NOCASE DEFAULT '',
    place           TEXT COLLATE NOCASE DEFAULT '',
    education       TEXT COLLATE NOCASE DEFAULT '',
    professional    TEXT COLLATE NOCASE DEFAULT '',
    school          TEXT COLLATE NOCASE DEFAULT '',
    job             TEXT COLLATE NOCASE DEFAULT '',
    department_name TEXT COLLATE NOCASE DEFAULT '',
    entrydate       TEXT,
    leavedate       TEXT,
    idcard          TEXT COLLATE NOCASE DEFAULT '',
    zip             TEXT DEFAULT '',
    adr             TEXT DEFAULT '',
    wxcode          TEXT COLLATE NOCASE DEFAULT '',
    e_mail          TEXT COLLATE NOCASE DEFAULT '',
    qq              TEXT DEFAULT '',
    remark          TEXT DEFAULT '',
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    loginflag       INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    zg_flag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    kj_flag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    sk_flag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    zjy_flag        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    fk_flag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    ywy_flag        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    gly_flag        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    loginpwd        TEXT,
    idlemin         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    printpreview    INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    defaultprint    INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    startdate       TEXT,
    updatetime      TEXT,
    updateop        TEXT COLLATE NOCASE DEFAULT ''
);

-- Departments; billmark prefixes the codes of department-limited numbering rules.
CREATE TABLE aa_department (
    departmentid    INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    controller      TEXT COLLATE NOCASE DEFAULT '',
    billmark        TEXT COLLATE NOCASE DEFAULT '',
    remark          TEXT DEFAULT '',
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Operators' own copies of grid column layouts (rows as in the grid file's
-- xt_gridcfg, plus the operator). Key filled by the engine: rows are inserted
-- without it.
CREATE TABLE aa_stafflvcfg (
    stafflvcfgid          INTEGER PRIMARY KEY,
    staffid               INTEGER DEFAULT 0,
    gridname              TEXT COLLATE NOCASE DEFAULT '',
    s_truecolname         TEXT COLLATE NOCASE DEFAULT '',
    s_bycolname           TEXT COLLATE NOCASE DEFAULT '',
    d_colcaption          TEXT DEFAULT '',
    b_colcaption          TEXT DEFAULT '',
    e_colcaption          TEXT DEFAULT '',
    m_colcaption          TEXT DEFAULT '',
    m_colwidth            INTEGER DEFAULT 100,
    m_colno               INTEGER DEFAULT 0,
    m_showflag            INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 1,
    d_colproperties       INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_readonly            INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_decimalplaces       INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_coldisplayformat    TEXT DEFAULT '',
    d_footer              INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_totalfooterkind     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_totalfooterposition INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_groupfooter         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_groupfooterkind     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_groupfooterposition INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_groupfooterformat   TEXT DEFAULT '',
    d_popupcontrolflag    INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- ---------------------------------------------------------------------------
-- Category trees (levelcode: two base-36 characters per level)
-- ---------------------------------------------------------------------------

-- Project categories.
CREATE TABLE aa_companytype (
    companytypeid   INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    parentid        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT -1,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    levelcode       TEXT DEFAULT ''
);

-- Product and material categories.
CREATE TABLE aa_goodstype (
    goodstypeid     INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    parentid        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT -1,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    levelcode       TEXT DEFAULT ''
);

-- Supplier categories.
CREATE TABLE aa_providertype (
    providertypeid  INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    parentid        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT -1,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    levelcode       TEXT DEFAULT ''
);

-- ---------------------------------------------------------------------------
-- Master data
-- ---------------------------------------------------------------------------

-- Projects (customers' construction sites) with their delivered totals
-- (t_g_qty, t_c_qty: kept from the valid delivery notes) and price policy.
CREATE TABLE aa_company (
    companyid       INTEGER PRIMARY KEY,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    companytypeid   INTEGER DEFAULT 0,
    sgdw_name       TEXT COLLATE NOCASE DEFAULT '',
    p_g_qty         REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    t_g_qty         REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    t_c_qty         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    pactno          TEXT COLLATE NOCASE DEFAULT '',
    carno_range     TEXT COLLATE NOCASE DEFAULT '',
    changerate      REAL NOT NULL ON CONFLICT REPLACE DEFAULT 100,
    linkman         TEXT COLLATE NOCASE DEFAULT '',
    phone           TEXT DEFAULT '',
    wxcode          TEXT COLLATE NOCASE DEFAULT '',
    zip             TEXT DEFAULT '',
    adr             TEXT DEFAULT '',
    url             TEXT COLLATE NOCASE DEFAULT '',
    e_mail          TEXT COLLATE NOCASE DEFAULT '',
    qq              TEXT DEFAULT '',
    carea_name      TEXT COLLATE NOCASE DEFAULT '',
    useprice        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    remark          TEXT DEFAULT '',
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    disc            TEXT DEFAULT '',
    startdate       TEXT,
    updatetime      TEXT,
    updateop        TEXT COLLATE NOCASE DEFAULT ''
);

-- Suppliers of raw materials.
CREATE TABLE aa_provider (
    providerid      INTEGER PRIMARY KEY,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    providertypeid  INTEGER DEFAULT 0,
    linkman         TEXT COLLATE NOCASE DEFAULT '',
    phone           TEXT DEFAULT '',
    wxcode          TEXT COLLATE NOCASE DEFAULT '',
    zip             TEXT DEFAULT '',
    adr             TEXT DEFAULT '',
    bank_name       TEXT COLLATE NOCASE DEFAULT '',
    bank_no         TEXT DEFAULT '',
    tax_no          TEXT COLLATE NOCASE DEFAULT '',
    url             TEXT COLLATE NOCASE DEFAULT '',
    e_mail          TEXT COLLATE NOCASE DEFAULT '',
    qq              TEXT DEFAULT '',
    remark          TEXT DEFAULT '',
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    startdate       TEXT,
    updatetime      TEXT,
    updateop        TEXT COLLATE NOCASE DEFAULT ''
);

-- Vehicles; delivery notes refer to them by name (carno_name).
CREATE TABLE aa_carno (
    carnoid         INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    driver          TEXT COLLATE NOCASE DEFAULT '',
    phone           TEXT DEFAULT '',
    changerate      REAL NOT NULL ON CONFLICT REPLACE DEFAULT 100,
    remark          TEXT DEFAULT '',
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Products (goodsflag 0) and raw materials (goodsflag 1) with six sale prices,
-- cost price, stock limits and book/actual stock. Empty (NULL) stock limits
-- mean "no limit" to the stock warnings.
CREATE TABLE aa_goods (
    goodsid         INTEGER PRIMARY KEY,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    goodsflag       INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    goodsmodal      TEXT COLLATE NOCASE DEFAULT '',
    goodstypeid     INTEGER DEFAULT 0,
    unit_name       TEXT COLLATE NOCASE DEFAULT '',
    price           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    price2          REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    price3          REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    price4          REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    price5          REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    price6          REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    costprice       REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    minstock        REAL,
    maxstock        REAL,
    curstock        REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_curstock      REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    suserdef1       TEXT COLLATE NOCASE DEFAULT '',
    suserdef2       TEXT COLLATE NOCASE DEFAULT '',
    suserdef3       TEXT COLLATE NOCASE DEFAULT '',
    suserdef4       TEXT COLLATE NOCASE DEFAULT '',
    suserdef5       TEXT COLLATE NOCASE DEFAULT '',
    suserdef6       TEXT COLLATE NOCASE DEFAULT '',
    remark          TEXT DEFAULT '',
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    startdate       TEXT,
    updatetime      TEXT,
    updateop        TEXT COLLATE NOCASE DEFAULT ''
);

-- Per-project prices of a product.
CREATE TABLE aa_goodsprice (
    goodspriceid    INTEGER PRIMARY KEY,
    goodsid         INTEGER DEFAULT 0,
    companyid       INTEGER DEFAULT 0,
    price           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    remark          TEXT DEFAULT ''
);

-- ---------------------------------------------------------------------------
-- System dictionary: name lists that bills and master data pick from
-- (defaultflag 1 = preset of new bills, useflag 1 = stopped)
-- ---------------------------------------------------------------------------

-- Project areas.
CREATE TABLE aa_carea (
    careaid         INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Units of measure.
CREATE TABLE aa_unit (
    unitid          INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Site parts (施工部位).
CREATE TABLE aa_place (
    placeid         INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Pouring methods (施工方式).
CREATE TABLE aa_style (
    styleid         INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Strength grades (强度等级).
CREATE TABLE aa_grade (
    gradeid         INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Slumps (塌落度).
CREATE TABLE aa_slumps (
    slumpsid        INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Production lines (生产线).
CREATE TABLE aa_line (
    lineid          INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Mix-ratio codes (配比编号); their material lines are aa_matchnodetail.
CREATE TABLE aa_matchno (
    matchnoid       INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Cement kinds (水泥品种).
CREATE TABLE aa_cement (
    cementid        INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Stone sizes (碎石规格).
CREATE TABLE aa_stone (
    stoneid         INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Payment methods (收款方式 of delivery notes, 付款方式 of stock-in bills).
CREATE TABLE aa_chargetype (
    chargetypeid    INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Remark choices: typeflag 0 bill remarks, 1 line remarks (说明).
CREATE TABLE aa_remark (
    remarkid        INTEGER PRIMARY KEY,
    name            TEXT COLLATE NOCASE DEFAULT '',
    namecode        TEXT COLLATE NOCASE DEFAULT '',
    typeflag        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    defaultflag     INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    useflag         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

-- Mix-ratio template lines: materials per cubic metre of one mix-ratio code.
CREATE TABLE aa_matchnodetail (
    matchnodetailid INTEGER PRIMARY KEY,
    matchnoid       INTEGER DEFAULT 0,
    goodsid         INTEGER DEFAULT 0,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    name            TEXT COLLATE NOCASE DEFAULT '',
    goodsmodal      TEXT COLLATE NOCASE DEFAULT '',
    unit_name       TEXT COLLATE NOCASE DEFAULT '',
    brand_name      TEXT COLLATE NOCASE DEFAULT '',
    color_name      TEXT COLLATE NOCASE DEFAULT '',
    qty             REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    price           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    costprice       REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    amt             REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_remark        TEXT DEFAULT '',
    suserdef1       TEXT COLLATE NOCASE DEFAULT '',
    suserdef2       TEXT COLLATE NOCASE DEFAULT '',
    suserdef3       TEXT COLLATE NOCASE DEFAULT '',
    suserdef4       TEXT COLLATE NOCASE DEFAULT '',
    suserdef5       TEXT COLLATE NOCASE DEFAULT '',
    suserdef6       TEXT COLLATE NOCASE DEFAULT ''
);

-- ---------------------------------------------------------------------------
-- Delivery notes
-- ---------------------------------------------------------------------------

-- Delivery notes (送货单), one per truckload: project, product, vehicle, staff,
-- volumes, prices, amounts with capital words and digit boxes (f1 分 .. qy1 千亿).
-- billstate 0 valid, 2 voided. Times are NULL when not entered.
CREATE TABLE ss_sale (
    saleid          INTEGER PRIMARY KEY,
    billcode        TEXT COLLATE NOCASE DEFAULT '',
    billdate        TEXT,
    billsource      INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    billtype        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    billstate       INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    op_name         TEXT COLLATE NOCASE DEFAULT '',
    companyid       INTEGER DEFAULT 0,
    kh_name         TEXT COLLATE NOCASE DEFAULT '',
    sgdw_name       TEXT COLLATE NOCASE DEFAULT '',
    sgbw_name       TEXT COLLATE NOCASE DEFAULT '',
    sgfs_name       TEXT COLLATE NOCASE DEFAULT '',
    goodsid         INTEGER DEFAULT 0,
    goodsno         TEXT COLLATE NOCASE DEFAULT '',
    goodsname       TEXT COLLATE NOCASE DEFAULT '',
    qddj_name       TEXT COLLATE NOCASE DEFAULT '',
    tld_name        TEXT COLLATE NOCASE DEFAULT '',
    matchnoid       INTEGER DEFAULT 0,
    matchno_name    TEXT COLLATE NOCASE DEFAULT '',
    stone_name      TEXT COLLATE NOCASE DEFAULT '',
    cement_name     TEXT COLLATE NOCASE DEFAULT '',
    p_g_qty         REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    c_g_qty         REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_g_qty         REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    t_g_qty         REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    t_c_qty         INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    pactno          TEXT COLLATE NOCASE DEFAULT '',
    carno_name      TEXT COLLATE NOCASE DEFAULT '',
    driver_name     TEXT COLLATE NOCASE DEFAULT '',
    carno_index     TEXT COLLATE NOCASE DEFAULT '',
    carno_range     TEXT COLLATE NOCASE DEFAULT '',
    zjy_name        TEXT COLLATE NOCASE DEFAULT '',
    fh_time         TEXT,
    dd_time         TEXT,
    xh_time         TEXT,
    xw_time         TEXT,
    hz_time         TEXT,
    scx_name        TEXT COLLATE NOCASE DEFAULT '',
    department_name TEXT COLLATE NOCASE DEFAULT '',
    zg_name         TEXT COLLATE NOCASE DEFAULT '',
    kj_name         TEXT COLLATE NOCASE DEFAULT '',
    skr_name        TEXT COLLATE NOCASE DEFAULT '',
    skfs_name       TEXT COLLATE NOCASE DEFAULT '',
    m_remark        TEXT DEFAULT '',
    sellno          TEXT COLLATE NOCASE DEFAULT '',
    price           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    totalqty        REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    totalamt        REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    totalcostamt    REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    totalprofit     REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    cnamt           TEXT DEFAULT '',
    f_totalqty      REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_totalamt      REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_totalcostamt  REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_totalprofit   REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_cnamt         TEXT DEFAULT '',
    f1              TEXT DEFAULT '',
    j1              TEXT DEFAULT '',
    y1              TEXT DEFAULT '',
    s1              TEXT DEFAULT '',
    b1              TEXT DEFAULT '',
    q1              TEXT DEFAULT '',
    w1              TEXT DEFAULT '',
    sw1             TEXT DEFAULT '',
    bw1             TEXT DEFAULT '',
    qw1             TEXT DEFAULT '',
    yy1             TEXT DEFAULT '',
    sy1             TEXT DEFAULT '',
    by1             TEXT DEFAULT '',
    qy1             TEXT DEFAULT '',
    printqty        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    zf_name         TEXT COLLATE NOCASE DEFAULT '',
    zfdate          TEXT
);

-- Product line(s) of a delivery note: the concrete delivered, its price, cost and profit.
CREATE TABLE ss_saledetail (
    saledetailid    INTEGER PRIMARY KEY,
    saleid          INTEGER DEFAULT 0,
    matchnoid       INTEGER DEFAULT 0,
    goodsid         INTEGER DEFAULT 0,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    name            TEXT COLLATE NOCASE DEFAULT '',
    goodsmodal      TEXT COLLATE NOCASE DEFAULT '',
    unit_name       TEXT COLLATE NOCASE DEFAULT '',
    qty             REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_qty           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    price           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    costprice       REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    amt             REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    costamt         REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    profit          REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_amt           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_costamt       REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_profit        REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_remark        TEXT DEFAULT '',
    suserdef1       TEXT COLLATE NOCASE DEFAULT '',
    suserdef2       TEXT COLLATE NOCASE DEFAULT '',
    suserdef3       TEXT COLLATE NOCASE DEFAULT '',
    suserdef4       TEXT COLLATE NOCASE DEFAULT '',
    suserdef5       TEXT COLLATE NOCASE DEFAULT '',
    suserdef6       TEXT COLLATE NOCASE DEFAULT '',
    f1              TEXT DEFAULT '',
    j1              TEXT DEFAULT '',
    y1              TEXT DEFAULT '',
    s1              TEXT DEFAULT '',
    b1              TEXT DEFAULT '',
    q1              TEXT DEFAULT '',
    w1              TEXT DEFAULT '',
    sw1             TEXT DEFAULT '',
    bw1             TEXT DEFAULT '',
    qw1             TEXT DEFAULT '',
    yy1             TEXT DEFAULT '',
    sy1             TEXT DEFAULT '',
    by1             TEXT DEFAULT '',
    qy1             TEXT DEFAULT ''
);

-- Raw-material lines of a delivery note (material out of stock), built from the
-- mix-ratio template; qty moves curstock, f_qty moves f_curstock.
CREATE TABLE ss_goodsdetail (
    goodsdetailid   INTEGER PRIMARY KEY,
    saleid          INTEGER DEFAULT 0,
    matchnoid       INTEGER DEFAULT 0,
    goodsid         INTEGER DEFAULT 0,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    name            TEXT COLLATE NOCASE DEFAULT '',
    goodsmodal      TEXT COLLATE NOCASE DEFAULT '',
    unit_name       TEXT COLLATE NOCASE DEFAULT '',
    qty             REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_qty           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    price           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    costprice       REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    amt             REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    costamt         REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    profit          REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_amt           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_costamt       REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    f_profit        REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_remark        TEXT DEFAULT '',
    suserdef1       TEXT COLLATE NOCASE DEFAULT '',
    suserdef2       TEXT COLLATE NOCASE DEFAULT '',
    suserdef3       TEXT COLLATE NOCASE DEFAULT '',
    suserdef4       TEXT COLLATE NOCASE DEFAULT '',
    suserdef5       TEXT COLLATE NOCASE DEFAULT '',
    suserdef6       TEXT COLLATE NOCASE DEFAULT '',
    f1              TEXT DEFAULT '',
    j1              TEXT DEFAULT '',
    y1              TEXT DEFAULT '',
    s1              TEXT DEFAULT '',
    b1              TEXT DEFAULT '',
    q1              TEXT DEFAULT '',
    w1              TEXT DEFAULT '',
    sw1             TEXT DEFAULT '',
    bw1             TEXT DEFAULT '',
    qw1             TEXT DEFAULT '',
    yy1             TEXT DEFAULT '',
    sy1             TEXT DEFAULT '',
    by1             TEXT DEFAULT '',
    qy1             TEXT DEFAULT ''
);

-- ---------------------------------------------------------------------------
-- Stock-in bills
-- ---------------------------------------------------------------------------

-- Stock-in bills (材料入库单): materials received from a supplier.
-- billstate 0 valid, 2 voided.
CREATE TABLE pp_purchase (
    purchaseid      INTEGER PRIMARY KEY,
    billcode        TEXT COLLATE NOCASE DEFAULT '',
    billdate        TEXT,
    billsource      INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    billtype        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    billstate       INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    op_name         TEXT COLLATE NOCASE DEFAULT '',
    providerid      INTEGER DEFAULT 0,
    cs_name         TEXT COLLATE NOCASE DEFAULT '',
    linkman         TEXT COLLATE NOCASE DEFAULT '',
    phone           TEXT DEFAULT '',
    adr             TEXT DEFAULT '',
    zg_name         TEXT COLLATE NOCASE DEFAULT '',
    kj_name         TEXT COLLATE NOCASE DEFAULT '',
    fkr_name        TEXT COLLATE NOCASE DEFAULT '',
    ywy_name        TEXT COLLATE NOCASE DEFAULT '',
    department_name TEXT COLLATE NOCASE DEFAULT '',
    fkfs_name       TEXT COLLATE NOCASE DEFAULT '',
    m_remark        TEXT DEFAULT '',
    totalqty        REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    totalamt        REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    cnamt           TEXT DEFAULT '',
    f1              TEXT DEFAULT '',
    j1              TEXT DEFAULT '',
    y1              TEXT DEFAULT '',
    s1              TEXT DEFAULT '',
    b1              TEXT DEFAULT '',
    q1              TEXT DEFAULT '',
    w1              TEXT DEFAULT '',
    sw1             TEXT DEFAULT '',
    bw1             TEXT DEFAULT '',
    qw1             TEXT DEFAULT '',
    yy1             TEXT DEFAULT '',
    sy1             TEXT DEFAULT '',
    by1             TEXT DEFAULT '',
    qy1             TEXT DEFAULT '',
    printqty        INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    zf_name         TEXT COLLATE NOCASE DEFAULT '',
    zfdate          TEXT
);

-- Stock-in bill lines: one material received each; qty moves curstock and f_curstock.
CREATE TABLE pp_purchasedetail (
    purchasedetailid INTEGER PRIMARY KEY,
    purchaseid      INTEGER DEFAULT 0,
    goodsid         INTEGER DEFAULT 0,
    tablecode       TEXT COLLATE NOCASE DEFAULT '',
    name            TEXT COLLATE NOCASE DEFAULT '',
    goodsmodal      TEXT COLLATE NOCASE DEFAULT '',
    unit_name       TEXT COLLATE NOCASE DEFAULT '',
    qty             REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    price           REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    costprice       REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    amt             REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0,
    d_remark        TEXT DEFAULT '',
    suserdef1       TEXT COLLATE NOCASE DEFAULT '',
    suserdef2       TEXT COLLATE NOCASE DEFAULT '',
    suserdef3       TEXT COLLATE NOCASE DEFAULT '',
    suserdef4       TEXT COLLATE NOCASE DEFAULT '',
    suserdef5       TEXT COLLATE NOCASE DEFAULT '',
    suserdef6       TEXT COLLATE NOCASE DEFAULT '',
    f1              TEXT DEFAULT '',
    j1              TEXT DEFAULT '',
    y1              TEXT DEFAULT '',
    s1              TEXT DEFAULT '',
    b1              TEXT DEFAULT '',
    q1              TEXT DEFAULT '',
    w1              TEXT DEFAULT '',
    sw1             TEXT DEFAULT '',
    bw1             TEXT DEFAULT '',
    qw1             TEXT DEFAULT '',
    yy1             TEXT DEFAULT '',
    sy1             TEXT DEFAULT '',
    by1             TEXT DEFAULT '',
    qy1             TEXT DEFAULT ''
);

-- ---------------------------------------------------------------------------
-- Indexes: date ranges of the lists, joins, picker look-ups, code maxima
-- ---------------------------------------------------------------------------

-- delivery notes
CREATE INDEX idx_ss_sale_billcode      ON ss_sale (billcode);
-- No index on billstate (nor on pp_purchase's): it holds two values in practice, and without
-- statistics (the program never runs ANALYZE) the planner takes an equality on an index for a
-- few rows, so such an index drew every "<date range> and billstate=0" through all valid bills.

-- running volume/trip count per project and the project totals: covers
-- "billstate=0 and companyid=? and saleid<=?" and sum(c_g_qty) without row reads
CREATE INDEX idx_ss_sale_company       ON ss_sale (companyid, billstate, saleid, c_g_qty);
CREATE INDEX idx_ss_sale_carno_name    ON ss_sale (carno_name);
CREATE INDEX idx_ss_sale_kh_name       ON ss_sale (kh_name);
-- Created after the other one-text-column indexes: a count of every note ("where 1=1") walks
-- the index estimated narrowest, and of equals the one created last; the fixed-width date is
-- the narrowest in fact (a project-name index is twice its size).
CREATE INDEX idx_ss_sale_billdate      ON ss_sale (billdate);
CREATE INDEX idx_ss_saledetail_saleid  ON ss_saledetail (saleid);
-- newest price of a product: "tablecode=? order by saledetailid desc"
CREATE INDEX idx_ss_saledetail_code    ON ss_saledetail (tablecode, saledetailid);
CREATE INDEX idx_ss_goodsdetail_saleid ON ss_goodsdetail (saleid);
CREATE INDEX idx_ss_goodsdetail_goods  ON ss_goodsdetail (goodsid);

-- stock-in bills
CREATE INDEX idx_pp_purchase_billdate  ON pp_purchase (billdate);
CREATE INDEX idx_pp_purchase_billcode  ON pp_purchase (billcode);
CREATE INDEX idx_pp_purchase_provider  ON pp_purchase (providerid);
CREATE INDEX idx_pp_purchasedetail_pid ON pp_purchasedetail (purchaseid);
CREATE INDEX idx_pp_purchasedetail_gid ON pp_purchasedetail (goodsid);

-- master data
CREATE INDEX idx_aa_goods_tablecode    ON aa_goods (tablecode);
CREATE INDEX idx_aa_goods_name         ON aa_goods (name);
CREATE INDEX idx_aa_goods_type         ON aa_goods (goodstypeid);
CREATE INDEX idx_aa_goodsprice_goods   ON aa_goodsprice (goodsid);
CREATE INDEX idx_aa_goodsprice_company ON aa_goodsprice (companyid);
CREATE INDEX idx_aa_company_name       ON aa_company (name);
CREATE INDEX idx_aa_company_tablecode  ON aa_company (tablecode);
CREATE INDEX idx_aa_company_type       ON aa_company (companytypeid);
CREATE INDEX idx_aa_provider_name      ON aa_provider (name);
CREATE INDEX idx_aa_provider_tablecode ON aa_provider (tablecode);
CREATE INDEX idx_aa_provider_type      ON aa_provider (providertypeid);
-- One vehicle per plate: also lets list counts skip the vehicle join.
CREATE UNIQUE INDEX ux_aa_carno_name    ON aa_carno (name);
CREATE INDEX idx_aa_staff_name         ON aa_staff (name);
CREATE INDEX idx_aa_staff_tablecode    ON aa_staff (tablecode);
CREATE INDEX idx_aa_department_name    ON aa_department (name);
CREATE INDEX idx_aa_matchnodetail_mid  ON aa_matchnodetail (matchnoid);
CREATE INDEX idx_aa_companytype_level  ON aa_companytype (levelcode);
CREATE INDEX idx_aa_goodstype_level    ON aa_goodstype (levelcode);
CREATE INDEX idx_aa_providertype_level ON aa_providertype (levelcode);

-- dictionaries: look-up by name when a bill names an entry
CREATE INDEX idx_aa_carea_name         ON aa_carea (name);
CREATE INDEX idx_aa_unit_name          ON aa_unit (name);
CREATE INDEX idx_aa_place_name         ON aa_place (name);
CREATE INDEX idx_aa_style_name         ON aa_style (name);
CREATE INDEX idx_aa_grade_name         ON aa_grade (name);
CREATE INDEX idx_aa_slumps_name        ON aa_slumps (name);
CREATE INDEX idx_aa_line_name          ON aa_line (name);
CREATE INDEX idx_aa_matchno_name       ON aa_matchno (name);
CREATE INDEX idx_aa_cement_name        ON aa_cement (name);
CREATE INDEX idx_aa_stone_name         ON aa_stone (name);
CREATE INDEX idx_aa_chargetype_name    ON aa_chargetype (name);
CREATE INDEX idx_aa_remark_name        ON aa_remark (typeflag, name);

-- system
CREATE INDEX idx_xt_log_bill           ON xt_log (billid, logflag);
CREATE INDEX idx_xt_log_opdate         ON xt_log (opdate);
CREATE INDEX idx_xt_baklog_bakdate     ON xt_baklog (bakdate);
CREATE INDEX idx_xt_authoritydetail    ON xt_authoritydetail (staffid);
CREATE INDEX idx_aa_stafflvcfg_grid    ON aa_stafflvcfg (staffid, gridname);
CREATE INDEX idx_xt_accountset_key     ON xt_accountset (typeflag, cfgkey);

-- ---------------------------------------------------------------------------
-- Starting rows
-- ---------------------------------------------------------------------------

-- Settings. Yes/no switches carry the remark '1---是   0---否' (three blanks).
INSERT INTO xt_accountset (accountsetid, typeflag, cfgkey, name, cfgvalues, remark) VALUES
 ( 1, 0, 'pagesize',             '每页显示记录数',           '30', '分页列表每页显示的记录数'),
 ( 2, 0, 'softname',             '自定义软件名称',           '',   '窗口标题显示的名称，为空时显示默认软件名称'),
 ( 3, 0, 'amtminus',             '允许金额为负数',           '0',  '1---是   0---否'),
 ( 4, 0, 'amtunit',              '金额单位',                 '元', '金额的货币单位'),
 ( 5, 0, 'printfixed',           '批量打印合并为一个报表',   '1',  '1---是   0---否'),
 ( 6, 0, 'repeatprint',          '允许重复打印',             '1',  '1---是   0---否'),
 ( 7, 0, 'lower2upper',          '工程及厂商名称转为大写',   '0',  '1---是   0---否'),
 ( 8, 0, 'editbillcode',         '允许修改单据编号',         '0',  '1---是   0---否'),
 ( 9, 0, 'editbilldate',         '允许修改开单日期',         '1',  '1---是   0---否'),
 (10, 0, 'point_qty',            '数量小数位数',             '2',  '小数位数：0-6'),
 (11, 0, 'point_price',          '单价小数位数',             '2',  '小数位数：0-6'),
 (12, 0, 'point_amt',            '金额小数位数',             '2',  '小数位数：0-6'),
 (13, 0, 'comma_qty',            '数量显示千分位',           '1',  '1---是   0---否'),
 (14, 0, 'comma_price',          '单价显示千分位',           '1',  '1---是   0---否'),
 (15, 0, 'comma_amt',            '金额显示千分位',           '1',  '1---是   0---否'),
 (16, 0, 'autosave_billboxdata', '保留单据中手工录入的资料', '1',  '1---是   0---否'),
 (17, 0, 'input_companyname',    '工程及厂商名称手工录入',   '0',  '1---是   0---否'),
 (18, 0, 'sync_customerdata',    '保存单据时同步工程及厂商资料', '0', '1---是   0---否'),
 (19, 0, 'factqtytype',          '实际方量计算方式',         '0',  '0---等于本车方量 1---手工录入 2---按工程转换比例 3---按车号转换比例'),
 (20, 0, 'point_percentage',     '百分比小数位数',           '2',  '小数位数：0-6'),
 (21, 1, 'dbver',                '数据库版本',               '14', '数据库结构版本号，由系统维护');

-- Numbering rules (billconfigid is the rule number the program asks for).
INSERT INTO xt_billconfig (billconfigid, billtype, billmark, codetype, separator, startno, tablename,
                           dateseparator, notype, departmentlimit, example) VALUES
 (1, '产品资料', 'CP', '自定义', '',  '0001', 'aa_goods',    0, 1, 0, 'CP0001'),
 (2, '工程资料', 'GC', '自定义', '',  '0001', 'aa_company',  0, 1, 0, 'GC0001'),
 (3, '员工资料', 'YG', '自定义', '',  '0001', 'aa_staff',    0, 1, 0, 'YG0001'),
 (4, '送货单',   'SH', '年月日', '-', '0001', 'ss_sale',     0, 1, 0, 'SH-20240515-0001'),
 (5, '厂商资料', 'CS', '自定义', '',  '0001', 'aa_provider', 0, 1, 0, 'CS0001'),
 (6, '入库单',   'RK', '年月日', '-', '0001', 'pp_purchase', 0, 1, 0, 'RK-20240515-0001');

-- Company row: the shipped name carries the brand word, so the administrator is
-- asked for the real company data at the first start.
INSERT INTO xt_userinfo (userinfoid, username, linkman, phone, fax, zip, adr, remark) VALUES
 (1, '澄枫混凝土有限公司', '', '', '', '', '', '');

-- Administrator login: name 管理员, empty password.
INSERT INTO aa_staff (staffid, tablecode, name, namecode, remark,
                      useflag, loginflag, zg_flag, kj_flag, sk_flag, zjy_flag, fk_flag, ywy_flag, gly_flag,
                      loginpwd, idlemin, printpreview, defaultprint, startdate, updatetime, updateop) VALUES
 (1, 'YG0001', '管理员', 'GLY', '系统管理员',
  0, 1, 0, 0, 1, 0, 1, 0, 1,
  '', 0, 1, 0, '2024-05-15', '2024-05-15 00:00:00', '管理员');

-- Remembered login: pre-fills the administrator at the first start.
INSERT INTO xt_userloginpwd (userloginpwdid, name, pwd) VALUES (1, '管理员', '');

-- Departments.
INSERT INTO aa_department (departmentid, name, namecode, controller, billmark, remark, useflag) VALUES
 (1, '办公室', 'BGS', '', 'BG', '', 0),
 (2, '业务部', 'YWB', '', 'YW', '', 0),
 (3, '财务部', 'CWB', '', 'CW', '', 0),
 (4, '生产部', 'SCB', '', 'SC', '', 0),
 (5, '质检部', 'ZJB', '', 'ZJ', '', 0);

-- Print styles, one default per style type; templates in the Print folder.
INSERT INTO pr_printcfg (printcfgid, flag, stylename, DefaultName, MydefineName, remark, PrintFile, curno, defaultstyle) VALUES
 (1, 0, '标准送货单',     '送货单',     '送货单',     '系统默认样式', 'Sample_Sale.rpt',      1, 1),
 (2, 1, '标准送货对账单', '送货对账单', '送货对账单', '系统默认样式', 'Sample_Account.rpt',   1, 1),
 (3, 2, '标准出库对账单', '出库对账单', '出库对账单', '系统默认样式', 'Sample_OutDetail.rpt', 1, 1),
 (4, 3, '标准入库单',     '入库单',     '入库单',     '系统默认样式', 'Sample_InBill.rpt',    1, 1),
 (5, 4, '标准入库对账单', '入库对账单', '入库对账单', '系统默认样式', 'Sample_InDetail.rpt',  1, 1);

-- Dictionaries (namecode = upper-case pinyin initials; other characters kept).
INSERT INTO aa_carea (careaid, name, namecode, defaultflag, useflag) VALUES
 (1, '市区', 'SQ', 1, 0),
 (2, '郊区', 'JQ', 0, 0);

INSERT INTO aa_unit (unitid, name, namecode, defaultflag, useflag) VALUES
 (1, '方',     'F',   1, 0),
 (2, '立方米', 'LFM', 0, 0),
 (3, '吨',     'D',   0, 0),
 (4, '千克',   'QK',  0, 0),
 (5, '袋',     'D',   0, 0);

INSERT INTO aa_place (placeid, name, namecode, defaultflag, useflag) VALUES
 ( 1, '基础',   'JC',  1, 0),
 ( 2, '垫层',   'DC',  0, 0),
 ( 3, '承台',   'CT',  0, 0),
 ( 4, '地梁',   'DL',  0, 0),
 ( 5, '柱',     'Z',   0, 0),
 ( 6, '梁板',   'LB',  0, 0),
 ( 7, '楼板',   'LB',  0, 0),
 ( 8, '剪力墙', 'JLQ', 0, 0),
 ( 9, '楼梯',   'LT',  0, 0),
 (10, '屋面',   'WM',  0, 0),
 (11, '地坪',   'DP',  0, 0),
 (12, '路面',   'LM',  0, 0);

INSERT INTO aa_style (styleid, name, namecode, defaultflag, useflag) VALUES
 (1, '泵送', 'BS', 1, 0),
 (2, '自卸', 'ZX', 0, 0),
 (3, '塔吊', 'TD', 0, 0),
 (4, '溜槽', 'LC', 0, 0);

INSERT INTO aa_grade (gradeid, name, namecode, defaultflag, useflag) VALUES
 ( 1, 'C15', 'C15', 0, 0),
 ( 2, 'C20', 'C20', 0, 0),
 ( 3, 'C25', 'C25', 0, 0),
 ( 4, 'C30', 'C30', 1, 0),
 ( 5, 'C35', 'C35', 0, 0),
 ( 6, 'C40', 'C40', 0, 0),
 ( 7, 'C45', 'C45', 0, 0),
 ( 8, 'C50', 'C50', 0, 0),
 ( 9, 'C55', 'C55', 0, 0),
 (10, 'C60', 'C60', 0, 0);

INSERT INTO aa_slumps (slumpsid, name, namecode, defaultflag, useflag) VALUES
 (1, '120±20', '120±20', 0, 0),
 (2, '140±20', '140±20', 0, 0),
 (3, '160±20', '160±20', 0, 0),
 (4, '180±20', '180±20', 1, 0),
 (5, '200±20', '200±20', 0, 0);

INSERT INTO aa_line (lineid, name, namecode, defaultflag, useflag) VALUES
 (1, '1号线', '1HX', 1, 0),
 (2, '2号线', '2HX', 0, 0);

INSERT INTO aa_cement (cementid, name, namecode, defaultflag, useflag) VALUES
 (1, 'P.O42.5',  'P.O42.5',  1, 0),
 (2, 'P.O52.5',  'P.O52.5',  0, 0),
 (3, 'P.C32.5R', 'P.C32.5R', 0, 0);

INSERT INTO aa_stone (stoneid, name, namecode, defaultflag, useflag) VALUES
 (1, '5-10mm',   '5-10mm',   0, 0),
 (2, '5-20mm',   '5-20mm',   0, 0),
 (3, '5-25mm',   '5-25mm',   1, 0),
 (4, '5-31.5mm', '5-31.5mm', 0, 0),
 (5, '10-20mm',  '10-20mm',  0, 0);

INSERT INTO aa_chargetype (chargetypeid, name, namecode, defaultflag, useflag) VALUES
 (1, '现金',   'XJ',  1, 0),
 (2, '转账',   'ZZ',  0, 0),
 (3, '月结',   'YJ',  0, 0),
 (4, '支票',   'ZP',  0, 0),
 (5, '微信',   'WX',  0, 0),
 (6, '支付宝', 'ZFB', 0, 0);

INSERT INTO aa_remark (remarkid, name, namecode, typeflag, defaultflag, useflag) VALUES
 (1, '正常送货',   'ZCSH',  0, 1, 0),
 (2, '加急送货',   'JJSH',  0, 0, 0),
 (3, '现场签收',   'XCQS',  0, 0, 0),
 (4, '按配比投料', 'APBTL', 1, 1, 0),
 (5, '补料',       'BL',    1, 0, 0);

-- Key counters: the highest key used above, per table with starting rows.
INSERT INTO xt_tablekey (tablename, maxkey)
          SELECT 'xt_accountset',   max(accountsetid)   FROM xt_accountset
UNION ALL SELECT 'xt_billconfig',   max(billconfigid)   FROM xt_billconfig
UNION ALL SELECT 'xt_userinfo',     max(userinfoid)     FROM xt_userinfo
UNION ALL SELECT 'xt_userloginpwd', max(userloginpwdid) FROM xt_userloginpwd
UNION ALL SELECT 'aa_staff',        max(staffid)        FROM aa_staff
UNION ALL SELECT 'aa_department',   max(departmentid)   FROM aa_department
UNION ALL SELECT 'pr_printcfg',     max(printcfgid)     FROM pr_printcfg
UNION ALL SELECT 'aa_carea',        max(careaid)        FROM aa_carea
UNION ALL SELECT 'aa_unit',         max(unitid)         FROM aa_unit
UNION ALL SELECT 'aa_place',        max(placeid)        FROM aa_place
UNION ALL SELECT 'aa_style',        max(styleid)        FROM aa_style
UNION ALL SELECT 'aa_grade',        max(gradeid)        FROM aa_grade
UNION ALL SELECT 'aa_slumps',       max(slumpsid)       FROM aa_slumps
UNION ALL SELECT 'aa_line',         max(lineid)         FROM aa_line
UNION ALL SELECT 'aa_cement',       max(cementid)       FROM aa_cement
UNION ALL SELECT 'aa_stone',        max(stoneid)        FROM aa_stone
UNION ALL SELECT 'aa_chargetype',   max(chargetypeid)   FROM aa_chargetype
UNION ALL SELECT 'aa_remark',       max(remarkid)       FROM aa_remark;

COMMIT;
