/*
 * Collects the choices for exporting printed bills as files: a print style, a format and a target
 * folder. The first show starts a worker that loads the styles matching StyleType, and its finish
 * step copies the rows from the shared table in Clt_DM1 into the combo box and presets the folder.
 * Confirm then puts the choices into variables outside the dialog and accepts; the export itself
 * is left to whoever reads them. StyleType is read once, on the first show, so it has to be set
 * before that.
 */
#include "Clt_FrxExport1.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "core/data_module.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/rights.h"
#include "core/wait_step.h"
#include "platform/db/mem_table.h"

// Empty unless someone assigns it, and BrowseFolder then falls back to Qt's own folder dialog.
std::function<QString(QWidget *)> TFrm_Clt_FrxExport1::FolderBrowser;

TFrm_Clt_FrxExport1::TFrm_Clt_FrxExport1(QWidget *owner) : QDialog(owner)
{
    // This flag is not a member and outlives the dialog, so it is cleared here; otherwise an
    // earlier confirmed run would still count after this dialog is cancelled.
    ExportConfirmed = false;
    setWindowTitle(QStringLiteral("导出打印图片"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    BoxPrintStyle = new QComboBox(this);
    BoxPrintStyle->setObjectName(QStringLiteral("BoxPrintStyle"));
    BoxExportStyle = new QComboBox(this);
    BoxExportStyle->setObjectName(QStringLiteral("BoxExportStyle"));
    // The position in this list is what Confirm stores in ExportImageType (JPG 0, PDF 1, XLSX 7),
    // so reordering the entries changes the meaning of the number.
    BoxExportStyle->addItems({"JPG", "PDF", "PNG", "BMP", "GIF", "TIF", "XLS", "XLSX"});
    Edit_OldPath = new QLineEdit(this);
    Edit_OldPath->setObjectName(QStringLiteral("Edit_OldPath"));
    Edit_OldPath->setReadOnly(true);
    Edit_OldPath->setToolTip(QStringLiteral("*导出存放打印图片的路径"));
    Edit_OldPath->setPlaceholderText(QStringLiteral("*导出存放打印图片的路径"));
    BtnBrowse = Edit_OldPath->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    BtnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BtnCancel = new QPushButton(QStringLiteral("退出(&C)"), this);
    BtnOK->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("打印样式："), this), 0, 0);
    grid->addWidget(BoxPrintStyle, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("导出类型："), this), 1, 0);
    grid->addWidget(BoxExportStyle, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("导出路径："), this), 2, 0);
    grid->addWidget(Edit_OldPath, 2, 1);
    grid->setColumnMinimumWidth(1, 300);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addSpacing(8);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    for (QWidget *w : {static_cast<QWidget *>(BoxPrintStyle), static_cast<QWidget *>(BoxExportStyle),
                       static_cast<QWidget *>(Edit_OldPath)})
        w->installEventFilter(this);
    connect(BtnBrowse, &QAction::triggered, this, &TFrm_Clt_FrxExport1::BrowseFolder);
    connect(BtnOK, &QPushButton::clicked, this, &TFrm_Clt_FrxExport1::Confirm);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrm_Clt_FrxExport1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Centres on every show. With a free area of 1920x1040 at the origin and a 400x160 dialog,
    // (959,519) minus (199,79) puts the corner at (760,440).
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // A dialog that is hidden and shown again gets another show event; the styles are loaded for
    // the first one only.
    if (started_)
        return;
    started_ = true;
    // Copied so that the worker's lambda captures a plain number and not the dialog.
    const int type = StyleType;
    RunWindowWorker(
        this, WaitTextLoading,
        [type] {
            LoadPrintStyles("flag=" + QString::number(type));
            return QString();
        },
        [this](const QString &) {
            const db::MemTable &t = Clt_DM1->FDM_PrintFile;
            BoxPrintStyle->clear();
            for (int r = 0; r < t.rowCount(); ++r)
                BoxPrintStyle->addItem(t.value(r, "stylename").toString(), t.value(r, "printcfgid").toInt());
            if (BoxPrintStyle->count() > 0)
                BoxPrintStyle->setCurrentIndex(0);
            BoxExportStyle->setCurrentIndex(0);
            // Must come before focusPathEnd, because a disabled widget does not accept the focus.
            setEnabled(true);
            Edit_OldPath->setText(AppPath + QStringLiteral("/导出打印图片/"));
            focusPathEnd();
            // Set last, so whoever sees stylesLoaded() true also finds the lists and the path
            // filled.
            stylesLoaded_ = true;
        });
}

void TFrm_Clt_FrxExport1::focusPathEnd()
{
    Edit_OldPath->setFocus();
    Edit_OldPath->setCursorPosition(int(Edit_OldPath->text().size()));
}

void TFrm_Clt_FrxExport1::BrowseFolder()
{
    QString path;
    if (FolderBrowser)
        path = FolderBrowser(this);
    else
        path = QFileDialog::getExistingDirectory(this, QStringLiteral("请选择导出路径："), Edit_OldPath->text(),
                                                 QFileDialog::ShowDirsOnly);
    if (path.isEmpty()) {
        ShowInfo(QStringLiteral("导出路径不能为空，请重新选择！"));
        return;
    }
    // Measured before the slash is added; a refused choice leaves the previous path in place.
    if (path.size() > 500) {
        ShowInfo(QStringLiteral("导出路径太长，请重新选择！"));
        return;
    }
    // Keeps the path ending in one slash: "D:/out" becomes "D:/out/", while a drive root "D:/"
    // stays as it is.
    Edit_OldPath->setText(path.endsWith('/') ? path : path + "/");
    focusPathEnd();
}

void TFrm_Clt_FrxExport1::Confirm()
{
    if (Edit_OldPath->text().isEmpty()) {
        ShowInfo(QStringLiteral("导出路径不能为空，请重新选择！"));
        Edit_OldPath->setFocus();
        return;
    }
    // Without a print style there is nothing to export, so the dialog closes as rejected and
    // ExportConfirmed stays false.
    if (BoxPrintStyle->count() > 0 && BoxExportStyle->count() > 0) {
        ExportStyleId = BoxPrintStyle->currentData().toInt();
        ExportImageType = BoxExportStyle->currentIndex();
        ExportImageDir = Edit_OldPath->text();
        ExportConfirmed = true;
        accept();
        return;
    }
    reject();
}

// Enter walks from print style to format to path to the OK button. Returning true swallows the
// key, so the field and the dialog do not handle it as well.
bool TFrm_Clt_FrxExport1::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == BoxPrintStyle)
                BoxExportStyle->setFocus();
            else if (o == BoxExportStyle)
                focusPathEnd();
            else if (o == Edit_OldPath)
                BtnOK->setFocus();
            else
                return QDialog::eventFilter(o, e);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
