#include "message_box.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "platform/worker/window_cover.h"

#include <optional>

namespace ui {

namespace {

MessageBoxHandler &handler()
{
    static MessageBoxHandler h;
    return h;
}

// A flat round badge with a white glyph, drawn at the screen's pixel density.
QPixmap badge(QWidget *parent, const QColor &colour, const QString &glyph)
{
    const int size = 40;
    const qreal dpr = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    QFont f = QApplication::font();
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pm;
}

// A notice taller than the screen (a long list of names) would push the box's buttons off the
// screen, and a run of characters without a break (a long file name) would be cut at the label's
// edge. Such a text is shown instead in a read-only view in the label's place that breaks
// anywhere a word does not fit and scrolls past the screen's height: the whole text can be read
// (and copied), and the box stays on the screen with its buttons.
void fitLongText(QMessageBox &box, QLabel *label)
{
    QScreen *screen = box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const int at = grid ? grid->indexOf(label) : -1;
    if (!screen || at < 0)
        return;
    const QRect area = screen->availableGeometry();
    // The toolkit's widest message box on this screen, less the badge, margins and a scroll bar.
    const int boxLimit = area.width() <= 1024 ? area.width() : qMin(area.width() - 480, 1000);
    const int textWidth = boxLimit - 140;
    const int heightLimit = area.height() - 200; // the title bar, the margins and the buttons
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    doc.setPlainText(box.text());
    QTextOption wrap = doc.defaultTextOption();
    wrap.setWrapMode(QTextOption::WordWrap); // as the label breaks lines
    doc.setDefaultTextOption(wrap);
    doc.setTextWidth(textWidth);
    const bool unbroken = doc.idealWidth() > textWidth;
    // The label itself would be about as narrow as the toolkit's usual width for a message.
    doc.setTextWidth(qMin(area.width() / 2, 500) - 100);
    const bool tall = doc.size().height() > heightLimit;
    if (!unbroken && !tall)
        return;
    auto *view = new QPlainTextEdit(&box);
    view->setObjectName(QStringLiteral("qt_msgbox_longtext"));
    view->setReadOnly(true);
    view->setFont(label->font());
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit#qt_msgbox_longtext { background: transparent; }"));
    view->setPlainText(box.text());
    // Laid out as the view lays out its lines (leading included), in the room it has without a
    // scroll bar; a text taller than the limit scrolls, with the bar always in its place.
    const int scrollBar = view->verticalScrollBar()->sizeHint().width();
    const int margin = qCeil(view->document()->documentMargin());
    QTextOption anywhere;
    anywhere.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal height = 0;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        QTextLayout layout(b.text(), view->font());
        layout.setTextOption(anywhere);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(textWidth + scrollBar);
            height += line.height() + (line.leading() < 0 ? qCeil(line.leading()) : 0);
        }
        layout.endLayout();
    }
    const int viewHeight = qCeil(height) + 2 * margin + 2;
    const bool scrolls = viewHeight > heightLimit;
    view->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    view->setFixedSize(textWidth + scrollBar + 2 * margin, scrolls ? heightLimit : viewHeight);
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    label->hide();
    grid->addWidget(view, row, column, rows, columns);
}

void prepare(QMessageBox &box, const QColor &colour, const QString &glyph)
{
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText); // messages may carry '<' from database errors
    box.setIconPixmap(badge(box.parentWidget(), colour, glyph));
    box.setWindowModality(Qt::ApplicationModal);
    // Shown while a cover is up only when it is the cover's own (the helpers waited otherwise):
    // it stands above the covers with it.
    if (IsWindowCoverUp())
        StandAboveCovers(&box);
    // A short notice sits level with the badge instead of hanging at its top edge. A minimum
    // size stands in for the text's own, so it must hold all lines of a notice that the box
    // does not wrap (up to 500 pixels wide), or their ends and the lower lines are cut off.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // A short notice keeps a comfortable width; a long text (a whole path) gets no fixed
        // width, which would keep the box from wrapping it and cut it off instead.
        label->ensurePolished(); // measured in the style sheet's font
        const QSize text = label->sizeHint();
        if (text.width() <= 500)
            label->setMinimumSize(qMax(240, text.width()), qMax(40, text.height()));
        else
            label->setMinimumHeight(40);
        fitLongText(box, label);
    }
}

void styleButton(QPushButton *b)
{
    b->setMinimumWidth(88);
}

} // namespace

void setMessageBoxHandler(MessageBoxHandler h) { handler() = std::move(h); }

// Every box waits while a cover is up unless its parent stands above the covers; one that may
// not open at all (the program ends under its final cover) gives the answer of Esc.
void informationBox(QWidget *parent, const QString &caption, const QString &text)
{
    if (!WaitUntilUncovered(parent))
        return;
    if (handler()) {
        handler()(MessageKind::Information, parent, caption, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, parent);
    prepare(box, QColor(46, 110, 190), QStringLiteral("i"));
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    styleButton(ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

namespace {
// A question with two answers, the second the default and Esc's.
bool twoAnswerBox(QWidget *parent, const QString &caption, const QString &text, const QString &go, const QString &stop,
                  const std::function<void()> *asCover = nullptr)
{
    if (!WaitUntilUncovered(parent))
        return false;
    std::optional<WindowCover> cover;
    if (asCover) {
        cover.emplace();
        if (*asCover)
            (*asCover)();
    }
    if (handler())
        return handler()(MessageKind::Question, parent, caption, text);
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, parent);
    if (cover) {
        StandAboveCovers(&box);
        // Lifted as it closes: a step that waits for the lift inside the box's loop holds exec().
        QObject::connect(&box, &QDialog::finished, &box, [&cover] { cover->lift(); });
    }
    prepare(box, QColor(46, 110, 190), QStringLiteral("?"));
    QPushButton *yes = box.addButton(go, QMessageBox::YesRole);
    QPushButton *no = box.addButton(stop, QMessageBox::NoRole);
    styleButton(yes);
    styleButton(no);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
} // namespace

bool questionBox(QWidget *parent, const QString &caption, const QString &text)
{
    return twoAnswerBox(parent, caption, text, QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"));
}

bool okCancelBox(QWidget *parent, const QString &caption, const QString &text)
{
    return twoAnswerBox(parent, caption, text, QStringLiteral("确定"), QStringLiteral("取消"));
}

bool coverQuestionBox(QWidget *parent, const QString &caption, const QString &text, const std::function<void()> &onRaised)
{
    return twoAnswerBox(parent, caption, text, QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), &onRaised);
}

namespace {
CancelQuestionHandler &cancelHandler()
{
    static CancelQuestionHandler h;
    return h;
}
} // namespace

void setCancelQuestionHandler(CancelQuestionHandler h) { cancelHandler() = std::move(h); }

Answer questionBoxWithCancel(QWidget *parent, const QString &caption, const QString &text)
{
    if (!WaitUntilUncovered(parent))
        return Answer::Cancel;
    if (cancelHandler())
        return cancelHandler()(parent, caption, text);
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, parent);
    prepare(box, QColor(46, 110, 190), QStringLiteral("?"));
    QPushButton *yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    for (QPushButton *b : {yes, no, cancel})
        styleButton(b);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    return box.clickedButton() == no ? Answer::No : Answer::Cancel;
}

} // namespace ui
