#pragma once
// The read-only notes view of the upgrade and release-notes windows: plain text whose web
// addresses become links opened with the shell, with marks (colour, bold) by position.
#include <QString>

class QColor;
class QTextBrowser;
class QWidget;

QTextBrowser *NewNotesView(QWidget *parent);
// Shows the text (line breaks normalised, see NormalizeNotes) and turns its addresses into links.
void SetNotesText(QTextBrowser *view, const QString &text);
// Marks `length` characters from `position`; an invalid colour keeps the text's colour.
void MarkNotes(QTextBrowser *view, int position, int length, const QColor &color, bool bold);
