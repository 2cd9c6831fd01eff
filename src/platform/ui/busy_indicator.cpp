/*
 * Animates the ring with a timer that advances a frame counter and requests a repaint; paintEvent
 * derives the picture from that counter alone. The timer also serves as the running flag, so start
 * and stop need no separate state.
 */
#include "busy_indicator.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace ui {

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent)
{
    // With 12 sectors, 80 ms a step makes one turn in 960 ms.
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        ++frame_;
        update();
    });
    // Clicks reach whatever lies beneath the ring.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BusyIndicator::start()
{
    // A repeated start must not make the ring jump back to its first frame.
    if (timer_.isActive())
        return;
    frame_ = 0;
    timer_.start();
    update();
}

void BusyIndicator::stop()
{
    timer_.stop();
    // This last repaint finds the timer inactive and so clears the ring.
    update();
}

void BusyIndicator::setColor(const QColor &c)
{
    color_ = c;
    update();
}

void BusyIndicator::setIndicatorSize(int px)
{
    size_ = qMax(12, px);
    updateGeometry();
    update();
}

QSize BusyIndicator::sizeHint() const { return {size_ + 4, size_ + 4}; }
QSize BusyIndicator::minimumSizeHint() const { return sizeHint(); }

void BusyIndicator::paintEvent(QPaintEvent *)
{
    if (!timer_.isActive())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = qMin<qreal>(size_, qMin(width(), height()) - 2);
    const QRectF outer(QPointF(width() / 2.0 - d / 2, height() / 2.0 - d / 2), QSizeF(d, d));
    const qreal thickness = d * 0.22;
    const QRectF inner = outer.adjusted(thickness, thickness, -thickness, -thickness);
    const qreal step = 360.0 / kSectors;
    const qreal gap = 6.0;
    const int head = frame_ % kSectors;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kSectors; ++i) {
        // Sectors run clockwise from twelve o'clock; the head is brightest, those behind it fade.
        const int behind = (head - i + kSectors) % kSectors;
        QColor c = color_;
        // The head gets 1.0, the seventh behind it 0.23; from the eighth on the floor of 0.15
        // applies.
        c.setAlphaF(qMax(0.15, 1.0 - behind * 0.11) * color_.alphaF());
        // Angles grow anticlockwise, hence the negative span: sector 0 runs from 87 to 63 degrees,
        // leaving 6 between neighbours.
        const qreal start = 90.0 - i * step - gap / 2;
        const qreal span = -(step - gap);
        QPainterPath path;
        path.arcMoveTo(outer, start);
        path.arcTo(outer, start, span);
        // Runs back along the inner edge, so that closing the path gives a ring segment.
        path.arcTo(inner, start + span, -span);
        path.closeSubpath();
        p.fillPath(path, c);
    }
}

} // namespace ui
