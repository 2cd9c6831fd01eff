#pragma once
// Checks on prepared report pages that a reader of the paper would make.
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QStringList>
#include <initializer_list>

#include "platform/report/report_engine.h"

namespace paper {

// Texts that need more room than their box gives them as the page draws them (inside the
// frame's small inset), each with the size it needs, measured at every resolution given.
inline QStringList overflowingTexts(const report::PreparedPages &pages,
                                    std::initializer_list<double> resolutions = {96, 150, 1200})
{
    QStringList out;
    for (const double dpi : resolutions) {
        const double mm = dpi / 25.4;
        QImage device(8, 8, QImage::Format_RGB32);
        device.setDotsPerMeterX(int(dpi / 0.0254));
        device.setDotsPerMeterY(int(dpi / 0.0254));
        for (const report::PreparedPage &pg : pages)
            for (const report::Primitive &it : pg.items) {
                if (it.kind != report::Primitive::Text || it.text.isEmpty())
                    continue;
                QFont f(it.fontFamily);
                f.setPointSizeF(it.fontSize);
                f.setBold(it.bold);
                f.setItalic(it.italic);
                f.setHintingPreference(QFont::PreferNoHinting);
                const QFontMetricsF fm(QFont(f, &device), &device);
                const QRectF inner = it.rect.adjusted(0.6, 0.2, -0.6, -0.2);
                const QRectF box(0, 0, inner.width() * mm, inner.height() * mm);
                const QRectF need = fm.boundingRect(box, int(it.align) | (it.wordWrap ? Qt::TextWordWrap : 0), it.text);
                if (need.width() > box.width() + 0.5 || need.height() > box.height() + 0.5)
                    out << QString("%1 at %2 dpi (%3 x %4 mm in %5 x %6)")
                               .arg(it.text)
                               .arg(dpi)
                               .arg(need.width() / mm, 0, 'f', 1)
                               .arg(need.height() / mm, 0, 'f', 1)
                               .arg(inner.width(), 0, 'f', 1)
                               .arg(inner.height(), 0, 'f', 1);
            }
    }
    return out;
}

} // namespace paper
