/*
 * Builds a read-only text view and formats its content by character position. NewNotesView makes
 * the widget, SetNotesText fills it and must come before MarkNotes, since setting the text
 * replaces the document and with it earlier marks.
 */
#include "notes_view.h"

#include <QColor>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextCursor>

#include "core/text_routines.h"
#include "online_upgrade.h"

QTextBrowser *NewNotesView(QWidget *parent)
{
    auto *view = new QTextBrowser(parent);
    view->setReadOnly(true);
    // The browser must not load a clicked address into itself; it still emits anchorClicked, which
    // hands the address to the shell.
    view->setOpenLinks(false);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QObject::connect(view, &QTextBrowser::anchorClicked, view, [](const QUrl &url) { ShellOpen(url.toString()); });
    return view;
}

void SetNotesText(QTextBrowser *view, const QString &text)
{
    const QString plain = NormalizeNotes(text);
    view->setPlainText(plain);
    static const QRegularExpression address(QStringLiteral(R"((https?://|www\.)[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]+)"));
    // Positions found in the string are used directly in the document. This works because each
    // line break is a single character in both; a "\r\n" left in would shift every later link by
    // one. Formatting changes no text, so the remaining matches stay valid.
    for (auto it = address.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QTextCursor c(view->document());
        c.setPosition(int(m.capturedStart()));
        c.setPosition(int(m.capturedEnd()), QTextCursor::KeepAnchor);
        QTextCharFormat f;
        // An address without a scheme gets one, as the shell could otherwise take it for a file
        // name.
        const QString href = m.captured().startsWith(QLatin1String("www.")) ? "http://" + m.captured() : m.captured();
        f.setAnchor(true);
        f.setAnchorHref(href);
        f.setForeground(QColor(0x2f, 0x6c, 0xb8));
        f.setFontUnderline(true);
        c.mergeCharFormat(f);
    }
}

void MarkNotes(QTextBrowser *view, int position, int length, const QColor &color, bool bold)
{
    // The document counts a closing paragraph mark as a character, hence the minus one. In a text
    // of 10 characters, position 8 with length 6 ends at 10 and marks two.
    const int end = qMin(position + length, view->document()->characterCount() - 1);
    if (position < 0 || end <= position)
        return;
    QTextCursor c(view->document());
    c.setPosition(position);
    c.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    if (color.isValid())
        f.setForeground(color);
    if (bold)
        f.setFontWeight(QFont::Bold);
    c.mergeCharFormat(f);
}
