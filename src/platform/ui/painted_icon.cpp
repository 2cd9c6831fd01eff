/*
 * The pixmap holds twice the logical size, so 16 gives 32×32 pixels while draw keeps to 16-unit
 * coordinates.
 */
#include "painted_icon.h"

namespace ui {

QPixmap paintedPixmap(const std::function<void(QPainter &)> &draw, int size)
{
    const qreal dpr = 2.0;
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

} // namespace ui
