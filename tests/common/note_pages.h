#pragma once
// Prepared pages of a merged print without a template: framed captions and values in rows,
// and a line, on each page, for tests of what draws or writes many pages.
#include <QString>

#include "platform/report/report_engine.h"

inline report::PreparedPages notePages(int count)
{
    report::PreparedPages pages(count);
    for (int i = 0; i < count; ++i) {
        report::PreparedPage &pg = pages[i];
        pg.width = 241;
        pg.height = 140;
        for (int row = 0; row < 12; ++row)
            for (int col = 0; col < 3; ++col) {
                report::Primitive t;
                t.rect = QRectF(10 + col * 75, 12 + row * 9, 74, 8);
                t.text = col == 0 ? QStringLiteral("项目%1").arg(row)
                                  : QStringLiteral("第%1页 值%2-%3").arg(i + 1).arg(row).arg(col);
                t.frame.left = t.frame.top = t.frame.right = t.frame.bottom = true;
                pg.items << t;
            }
        report::Primitive line;
        line.kind = report::Primitive::Line;
        line.rect = QRectF(10, 125, 225, 0);
        pg.items << line;
    }
    return pages;
}
