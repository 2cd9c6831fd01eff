/*
 * Defines the program's shared variables and fills two groups of them: SetBuiltInValues assigns
 * constants, BuildSharedListQueries assembles SQL text. Until those have run, the numbers are
 * zero, the flags false and the texts empty, so code that reads them too early gets a plausible
 * blank instead of an error. Apart from the two atomic counts these are plain variables without a
 * lock, so a write on one thread must not overlap a use on another.
 */
#include "globals.h"

int SoftId = 0;
double SoftVersion = 0;
int VersionSNumber = 0;
int DbSchemaVersion = 0;
qint64 BuildNo = 0;
QString ProductTitle;
QString AppPath;
QString WaitTextLoading, WaitTextSaving, WaitTextDeleting, WaitTextGridCfg, WaitTextBackup;
QString WaitTextHeldFile, WaitTextBusyFile;
QString NoDataText;
QString CopyrightText, CopyrightTextLong, SiteUrl;
QString DbConnDefName, GridCfgConnDefName, UpdateCfgConnDefName;
int QtyFontColor = 0, PriceFontColor = 0, AmtFontColor = 0, CostPriceFontColor = 0;

bool LoginOk = false, LoginStandalone = false, UserInfoStandalone = false;
int MainClientWidth = 0, MainClientHeight = 0;
int NewBillKind = 0, SaleReportMode = 0, PurchaseReportMode = 0, WarnType = 0;
int CopyFromSaleId = 0, CopyFromSaleDetailId = 0, CopyFromPurchaseId = 0, CopyFromPurchaseDetailId = 0;
int PricePolicy = 0;
double ProjectQtyBase = 0, ProjectTripsBase = 0, ProjectChangeRate = 0, CarChangeRate = 0;
int ExportStyleId = 0, ExportImageType = 0;
bool ExportConfirmed = false;
QString ExportImageDir;
double ImportNumber = 0;

QString CurUserName, CurUserRole, CurDepartment, CurRights;
int CurStaffId = 0, IdleMinutes = 0;
bool PrintPreview = false, DefaultPrint = false;

QString CompanyName, CompanyLinkman, CompanyPhone, CompanyFax, CompanyZip, CompanyAdr;

int PageSize = 0;
QString SoftName, AmtUnit;
bool AmtMinus = false, PrintFixed = false, RepeatPrint = false, Lower2Upper = false, EditBillCode = false,
     EditBillDate = false, AutoSaveBillBoxData = false, InputCompanyName = false, SyncCustomerData = false;
int PointQty = 0, PointPrice = 0, PointAmt = 0, PointPercentage = 0, CommaQty = 0, CommaPrice = 0,
    CommaAmt = 0, FactQtyType = 0;

QString DefaultPlace, DefaultStyle, DefaultGrade, DefaultSlumps, DefaultLine, DefaultCement, DefaultStone,
    DefaultMatchno, DefaultChargeType, DefaultZgName, DefaultKjName, DefaultSkrName, DefaultFkrName,
    DefaultYwyName, DefaultZjyName;
int DefaultMatchnoId = 0;

QString SalePrintFields, SalePrintFieldsCopy, SaleDigitPrintFields, SaleDigitPrintFieldsCopy,
    SaleFullPrintFields, SaleDetailPrintFields, PurchasePrintFields, PurchasePrintFieldsCopy,
    PurchaseDetailPrintFields, PurchaseDetailPrintFieldsPlain;

// Atomic because workers write them while other threads may read. Each is atomic on its own only,
// so a reader can briefly see the new record count beside the old page count.
std::atomic<int> RecordCount{0}, PageCount{0};

QStringList *DeltaInserts = nullptr, *DeltaEdits = nullptr, *DeltaDeletes = nullptr;

// Each pointer is tested separately, so a repeated call keeps the lists that exist together with
// their entries; it does not empty them for the next request.
void EnsureDeltaLists()
{
    if (!DeltaInserts)
        DeltaInserts = new QStringList;
    if (!DeltaEdits)
        DeltaEdits = new QStringList;
    if (!DeltaDeletes)
        DeltaDeletes = new QStringList;
}
int DeltaInsertCount = 0, DeltaEditCount = 0, DeltaDeleteCount = 0, DeltaInsertNo = 0, DeltaEditNo = 0,
    DeltaDeleteNo = 0;

int BuiltInUpdateNo = 0, UpgradeWindowMode = 0;
QString LatestVersion, LatestTitle, LatestContent, UpgraderUrl, VersionFileUrl, UpgraderPath;
bool UpgradeCancelled = false;

QString CompanyListFrom, CompanyListFields, GoodsListFrom, GoodsListFields, GoodsPriceListFrom,
    GoodsPriceListFields, ProviderListFrom, ProviderListFields, PurchaseListFrom, PurchaseListFields,
    SaleListFrom, SaleListFields, SaleDetailListFrom, SaleDetailListFields, PurchaseDetailListFrom,
    PurchaseDetailListFields;
QString SaleListStagedFields;

// Packs red into the lowest byte and blue into the third, the reverse of Qt's QRgb, so the result
// must not be handed to QColor as it stands. 255, 140, 26 gives 0x1A8CFF. Each part must lie in 0
// to 255, or it spills into its neighbour.
static int rgbToTColor(int r, int g, int b) { return r | (g << 8) | (b << 16); }

void SetBuiltInValues()
{
    VersionSNumber = 1;
    DbSchemaVersion = 14;
    BuildNo = 2024051501;
    SoftId = 12;
    SoftVersion = 12.1;
    PageSize = 30;
    LoginOk = false;
    LoginStandalone = true;
    UserInfoStandalone = true;
    ProjectQtyBase = 0;
    ProjectTripsBase = 0;
    PricePolicy = 0;
    CopyFromSaleId = 0;
    CopyFromSaleDetailId = 0;
    QtyFontColor = rgbToTColor(0, 0, 255);
    PriceFontColor = rgbToTColor(255, 0, 0);
    AmtFontColor = rgbToTColor(255, 140, 26);
    CostPriceFontColor = rgbToTColor(255, 53, 154);
}

// The table aliases differ by list: a is the main table for companies, goods, prices and
// providers, but in the purchase and sale lists b is the bill and a the joined party. Conditions
// added to a query must use the aliases of that list.
void BuildSharedListQueries()
{
    CompanyListFrom = "(aa_company a left join aa_companytype b on a.companytypeid=b.companytypeid)";
    // A plan of 0 is replaced by 1 to avoid dividing by zero: 50 of 200 gives 25, while 50 with a
    // plan of 0 gives 5000.
    CompanyListFields = "a.*,(a.t_g_qty/IIF(a.p_g_qty=0,1,a.p_g_qty))*100 as by_plan,b.name as by_companytype";
    GoodsListFrom = "(aa_goods a left join aa_goodstype b on a.goodstypeid=b.goodstypeid)";
    GoodsListFields = "a.*,b.name as by_goodstype";
    GoodsPriceListFrom = "(aa_goodsprice a left join aa_company b on a.companyid=b.companyid)";
    GoodsPriceListFields = "a.*,b.name as by_companyname";
    ProviderListFrom = "(aa_provider a left join aa_providertype b on a.providertypeid=b.providertypeid)";
    ProviderListFields = "a.*,b.name as by_providertype";
    PurchaseListFrom = "(pp_purchase b left join aa_provider a on b.providerid=a.providerid)";
    PurchaseListFields = "b.*,a.name as by_providername";
    // aa_carno is joined by name, so two of its rows with the same name would return a sale twice.
    SaleListFrom = "((ss_sale b left join aa_company a on b.companyid=a.companyid) left join aa_carno d on "
                   "b.carno_name=d.name)";
    const QString sale1 =
        "b.*,a.name as by_companyname,a.p_g_qty as by_p_g_qty,a.t_g_qty as by_t_g_qty,a.t_c_qty as "
        "by_t_c_qty,a.useprice as by_useprice,a.e_mail as by_e_mail,a.changerate as by_gc_changerate,"
        "d.changerate as by_ch_changerate,";
    // Running total over the same company's bills with billstate 0 up to this saleid: quantities
    // 10, 6 and 4 on bills 5, 8 and 9 show 10, 16 and 20. With no such bill the sum is null,
    // whereas the count below is 0.
    const QString sale2 = "(select sum(c_g_qty) as T_g_qty from ss_sale x where x.billstate=0 and "
                          "x.companyid=b.companyid and x.saleid<=b.saleid) as by_t_b_g_qty,";
    const QString sale3 = "(select count(1) as T_c_qty from ss_sale x where x.billstate=0 and "
                          "x.companyid=b.companyid and x.saleid<=b.saleid) as by_t_b_c_qty";
    SaleListFields = sale1 + sale2 + sale3;
    SaleListStagedFields = sale1 + "0.0 as by_t_b_g_qty,0 as by_t_b_c_qty";
    SaleDetailListFrom = "(((ss_goodsdetail c left join ss_sale b on c.saleid=b.saleid) left join aa_company a "
                         "on b.companyid=a.companyid) left join aa_carno d on b.carno_name=d.name)";
    // One row per detail line, so a bill's running totals repeat on each of its lines and must not
    // be summed.
    SaleDetailListFields = sale1 + sale2 + sale3 + "," +
                           "c.tablecode,c.name,c.goodsmodal,c.unit_name,c.qty,c.f_qty,c.amt,c.f_amt,c.d_remark,"
                           "c.suserdef1,c.suserdef2,c.suserdef3,c.suserdef4,c.suserdef5,c.suserdef6,"
                           "c.price as by_price";
    PurchaseDetailListFrom = "((pp_purchasedetail c left join pp_purchase b on c.purchaseid=b.purchaseid) "
                             "left join aa_provider a on b.providerid=a.providerid)";
    PurchaseDetailListFields = "b.*,a.name as by_providername,a.e_mail as by_e_mail,"
                               "c.tablecode,c.name,c.goodsmodal,c.unit_name,c.qty,c.price,c.amt,c.d_remark,"
                               "c.suserdef1,c.suserdef2,c.suserdef3,c.suserdef4,c.suserdef5,c.suserdef6";
}
