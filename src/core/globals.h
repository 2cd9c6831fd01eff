#pragma once
// Process-wide values of the program: built-in constants, the program folder, wait texts,
// connection-definition names, the logged-in operator, loaded settings and company
// information, defaults of new bills, list counts and hand-over values between windows.
#include <QColor>
#include <QString>
#include <QStringList>
#include <atomic>

// Built-in values
extern int SoftId;
extern double SoftVersion;
extern int VersionSNumber;
extern int DbSchemaVersion;
extern qint64 BuildNo;
extern QString ProductTitle;
extern QString AppPath;
extern QString WaitTextLoading, WaitTextSaving, WaitTextDeleting, WaitTextGridCfg, WaitTextBackup;
// Shown while work waits for a data file that another program's restore, compaction or repair holds,
// or that another program keeps busy (a long report).
extern QString WaitTextHeldFile, WaitTextBusyFile;
extern QString NoDataText;
extern QString CopyrightText, CopyrightTextLong, SiteUrl;
extern QString DbConnDefName, GridCfgConnDefName, UpdateCfgConnDefName;
extern int QtyFontColor, PriceFontColor, AmtFontColor, CostPriceFontColor; // 0x00BBGGRR

// Start-up and window hand-over values
extern bool LoginOk, LoginStandalone, UserInfoStandalone;
extern int MainClientWidth, MainClientHeight;
extern int NewBillKind, SaleReportMode, PurchaseReportMode, WarnType;
extern int CopyFromSaleId, CopyFromSaleDetailId, CopyFromPurchaseId, CopyFromPurchaseDetailId;
extern int PricePolicy;
extern double ProjectQtyBase, ProjectTripsBase, ProjectChangeRate, CarChangeRate;
extern int ExportStyleId, ExportImageType;
extern bool ExportConfirmed;
extern QString ExportImageDir;
extern double ImportNumber;

// Operator values (set by a successful login)
extern QString CurUserName, CurUserRole, CurDepartment, CurRights;
extern int CurStaffId, IdleMinutes;
extern bool PrintPreview, DefaultPrint;

// Company information
extern QString CompanyName, CompanyLinkman, CompanyPhone, CompanyFax, CompanyZip, CompanyAdr;

// Settings values
extern int PageSize;
extern QString SoftName, AmtUnit;
extern bool AmtMinus, PrintFixed, RepeatPrint, Lower2Upper, EditBillCode, EditBillDate,
    AutoSaveBillBoxData, InputCompanyName, SyncCustomerData;
extern int PointQty, PointPrice, PointAmt, PointPercentage, CommaQty, CommaPrice, CommaAmt, FactQtyType;

// Defaults of new bills
extern QString DefaultPlace, DefaultStyle, DefaultGrade, DefaultSlumps, DefaultLine, DefaultCement,
    DefaultStone, DefaultMatchno, DefaultChargeType, DefaultZgName, DefaultKjName, DefaultSkrName,
    DefaultFkrName, DefaultYwyName, DefaultZjyName;
extern int DefaultMatchnoId;

// Print field lists
extern QString SalePrintFields, SalePrintFieldsCopy, SaleDigitPrintFields, SaleDigitPrintFieldsCopy,
    SaleFullPrintFields, SaleDetailPrintFields, PurchasePrintFields, PurchasePrintFieldsCopy,
    PurchaseDetailPrintFields, PurchaseDetailPrintFieldsPlain;

// Counts of the last list load (written by workers)
extern std::atomic<int> RecordCount, PageCount;

// Detail-row changes of the save request being built
extern QStringList *DeltaInserts, *DeltaEdits, *DeltaDeletes;
// Makes the three lists where they are not yet made.
void EnsureDeltaLists();
extern int DeltaInsertCount, DeltaEditCount, DeltaDeleteCount, DeltaInsertNo, DeltaEditNo, DeltaDeleteNo;

// Online upgrade state
extern int BuiltInUpdateNo, UpgradeWindowMode;
extern QString LatestVersion, LatestTitle, LatestContent, UpgraderUrl, VersionFileUrl, UpgraderPath;
extern bool UpgradeCancelled;

// Shared list queries: FROM part and select list of each list
extern QString CompanyListFrom, CompanyListFields, GoodsListFrom, GoodsListFields,
    GoodsPriceListFrom, GoodsPriceListFields, ProviderListFrom, ProviderListFields,
    PurchaseListFrom, PurchaseListFields, SaleListFrom, SaleListFields,
    SaleDetailListFrom, SaleDetailListFields, PurchaseDetailListFrom, PurchaseDetailListFields;
// SaleListFields with the project's running volume and loads as placeholders, for loads that
// fill them in afterwards for the rows read (FillRunningTotals).
extern QString SaleListStagedFields;

// Sets the built-in values, as the start-up does before anything else.
void SetBuiltInValues();
// Builds the sixteen shared list-query texts.
void BuildSharedListQueries();
