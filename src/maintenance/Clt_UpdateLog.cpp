/*
 * Shows a release notes file in a text view and keeps the main window's tab for it in step. The
 * constructor sizes the window and loads the text; the first show adds the colour marks and hooks
 * the MDI frame. OpenMainTab gets 1 when the frame is about to activate and 0 on close, both times
 * with the same caption.
 */
#include "Clt_UpdateLog.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/globals.h"
#include "core/rights.h"
#include "core/text_routines.h"
#include "notes_view.h"
#include "online_upgrade.h"
#include "platform/ui/grid/grid_types.h"

namespace {
const QString kCaption = QStringLiteral("升级日志");
}

QString TFrm_Clt_UpdateLog::NotesFile() { return AppPath + "/TP_updatelog" + VersionText(SoftVersion) + ".txt"; }

TFrm_Clt_UpdateLog::TFrm_Clt_UpdateLog(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_UpdateLog"));
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    // Each side is raised to the minimum separately: a client area of 700 x 900 gives 835 x 900.
    if (MainClientWidth > 0 && MainClientHeight > 0)
        resize(qMax(MainClientWidth, 835), qMax(MainClientHeight, 500));
    else
        resize(1100, 680);
    setMinimumSize(835, 500);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    RichEdit1 = NewNotesView(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setStyleSheet(QStringLiteral("QTextBrowser { border: none; background: white; padding: 10px; }"));
    lay->addWidget(RichEdit1);
    QFile f(NotesFile());
    // A file that can't be opened leaves the view empty, without a message.
    if (f.open(QIODevice::ReadOnly))
        SetNotesText(RichEdit1, QString::fromUtf8(f.readAll()));
}

void TFrm_Clt_UpdateLog::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Show events can come again; a second pass would connect the frame twice and move the reader
    // back to the top.
    if (marked_)
        return;
    marked_ = true;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        connect(sub, &QMdiSubWindow::aboutToActivate, this, [] { OpenMainTab(1, kCaption); });
    // Positions count in the view's plain text, so the marks are worked out from that and not from
    // the file's bytes.
    for (const NotesMark &m : UpdateLogMarks(RichEdit1->toPlainText()))
        MarkNotes(RichEdit1, m.position, m.length, ui::fromTColor(m.color), m.bold);
    RichEdit1->setFocus();
    QTextCursor c = RichEdit1->textCursor();
    c.movePosition(QTextCursor::Start);
    RichEdit1->setTextCursor(c);
}

void TFrm_Clt_UpdateLog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFrm_Clt_UpdateLog::closeEvent(QCloseEvent *e)
{
    OpenMainTab(0, kCaption);
    QWidget::closeEvent(e);
}
