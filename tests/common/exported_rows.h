#pragma once
// The cells of an exported grid file read back as texts, row by row, whatever its format:
// workbooks through the program's sheet reader, comma-separated text, HTML and XML
// Spreadsheet by their own markup. A group's caption row spans the row in HTML, so it reads
// as one cell there.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QVector>
#include <QXmlStreamReader>

#include "platform/files/sheet_reader.h"

inline QVector<QStringList> ExportedRows(const QString &file)
{
    QVector<QStringList> rows;
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls")) {
        QVector<files::SheetData> sheets;
        if (files::readWorkbook(file, &sheets).isEmpty() && !sheets.isEmpty())
            rows = sheets.first().rows;
        return rows;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QString text = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF));
    if (suffix == QLatin1String("txt")) {
        // Quoted cells may hold commas, quotes ("") and line breaks.
        QStringList row;
        QString cell;
        bool quoted = false;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (quoted) {
                if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                    cell += text[++i];
                else if (c == QLatin1Char('"'))
                    quoted = false;
                else
                    cell += c;
            } else if (c == QLatin1Char('"')) {
                quoted = true;
            } else if (c == QLatin1Char(',')) {
                row << cell;
                cell.clear();
            } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
                row << cell;
                rows << row;
                row.clear();
                cell.clear();
                ++i;
            } else {
                cell += c;
            }
        }
        return rows;
    }
    if (suffix == QLatin1String("html")) {
        static const QRegularExpression tr(QStringLiteral("<tr[^>]*>(.*?)</tr>"),
                                           QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression td(QStringLiteral("<t[hd][^>]*>(.*?)</t[hd]>"),
                                           QRegularExpression::DotMatchesEverythingOption);
        for (auto r = tr.globalMatch(text); r.hasNext();) {
            QStringList row;
            for (auto d = td.globalMatch(r.next().captured(1)); d.hasNext();)
                row << QTextDocumentFragment::fromHtml(d.next().captured(1)).toPlainText();
            rows << row;
        }
        return rows;
    }
    QXmlStreamReader x(text);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Row"))
            rows << QStringList();
        else if (x.isStartElement() && x.name() == QLatin1String("Data") && !rows.isEmpty())
            rows.last() << x.readElementText();
    }
    return rows;
}

// A number as an export shows it ("13,560.00" or "13560").
inline double ExportedNumber(const QString &text, bool *ok = nullptr)
{
    return QString(text).remove(QLatin1Char(',')).toDouble(ok);
}
