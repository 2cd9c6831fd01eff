/*
 * Paints the truck artwork straight onto a caller's painter, with most sizes taken as fractions of
 * the rectangle passed in. The banner and the emblem each lay down a gradient background, work out
 * where the truck belongs and hand that rectangle to the shared truck routine. The truck routine
 * sets no render hint, so the other two switch antialiasing on before calling it. Each routine
 * works between save and restore, so the caller's pen, brush, clip and transform come back
 * unchanged.
 */
#include "brand_art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "core/globals.h"

void DrawMixerTruck(QPainter &p, const QRectF &r, const QColor &body, const QColor &accent)
{
    // Drawn on a 200 x 110 grid scaled into r.
    p.save();
    p.translate(r.topLeft());
    // The axes scale separately, so a rectangle that is not 200:110 stretches the truck. At 400 x
    // 220 both factors are 2.
    p.scale(r.width() / 200.0, r.height() / 110.0);
    p.setPen(Qt::NoPen);
    // chassis
    p.setBrush(body);
    p.drawRoundedRect(QRectF(10, 70, 180, 10), 3, 3);
    // cab
    QPainterPath cab;
    cab.moveTo(140, 70);
    cab.lineTo(140, 32);
    cab.lineTo(170, 32);
    cab.lineTo(188, 52);
    cab.lineTo(190, 70);
    cab.closeSubpath();
    p.drawPath(cab);
    QColor glass = accent;
    // Replaces whatever alpha the accent came with; the stripes and hubs below use the accent as
    // passed.
    glass.setAlpha(200);
    p.setBrush(glass);
    QPainterPath win;
    win.moveTo(148, 38);
    win.lineTo(168, 38);
    win.lineTo(181, 52);
    win.lineTo(148, 52);
    win.closeSubpath();
    p.drawPath(win);
    // drum: a tilted barrel with spiral stripes
    p.save();
    p.translate(75, 45);
    // Qt's y axis points down, so the negative angle lifts the right end of the drum, the one
    // towards the cab. The stripes share this tilted system.
    p.rotate(-12);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-62, -26, 124, 52), 26, 26);
    p.setBrush(accent);
    for (int i = -3; i <= 3; ++i) {
        QPainterPath stripe;
        const double x = i * 17.0;
        stripe.moveTo(x - 4, -25);
        stripe.lineTo(x + 4, -25);
        stripe.lineTo(x + 14, 25);
        stripe.lineTo(x + 6, 25);
        stripe.closeSubpath();
        // The outer stripes lean past the barrel: at i = 3, x is 51 and the lower corner reaches
        // 65, cut here at 58. This clip replaces the caller's until the restore after the loop.
        p.setClipRect(QRectF(-58, -26, 116, 52));
        p.drawPath(stripe);
    }
    p.setClipping(false);
    p.restore();
    // drum stand and chute
    p.setBrush(body);
    p.drawRect(QRectF(118, 50, 8, 20));
    p.drawRect(QRectF(24, 56, 8, 14));
    // wheels
    for (double x : {35.0, 62.0, 160.0}) {
        p.setBrush(body);
        p.drawEllipse(QPointF(x, 84), 13, 13);
        p.setBrush(accent);
        p.drawEllipse(QPointF(x, 84), 5, 5);
    }
    p.restore();
}

void DrawEmblem(QPainter &p, const QRectF &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x3f, 0x8f, 0xd9));
    g.setColorAt(1, QColor(0x1b, 0x4f, 0x91));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.24, r.width() * 0.24);
    DrawMixerTruck(p, r.adjusted(r.width() * 0.14, r.height() * 0.26, -r.width() * 0.12, -r.height() * 0.22),
                   QColor(255, 255, 255), QColor(0xf3, 0x9c, 0x12));
    p.restore();
}

void DrawBrandBanner(QPainter &p, const QRect &r, bool withTitle)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(r);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x17, 0x45, 0x82));
    g.setColorAt(0.55, QColor(0x24, 0x62, 0xad));
    g.setColorAt(1, QColor(0x3c, 0x8b, 0xd6));
    p.fillRect(r, g);
    // a fine grid, like drawing paper
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    for (int x = r.left(); x < r.right(); x += 22)
        p.drawLine(x, r.top(), x, r.bottom());
    for (int y = r.top(); y < r.bottom(); y += 22)
        p.drawLine(r.left(), y, r.right(), y);
    // soft light circles
    QRadialGradient glow(QPointF(r.right() - r.width() * 0.15, r.top() + r.height() * 0.2), r.width() * 0.6);
    // The glow fades to full transparency exactly at the circle's radius, so no edge shows.
    glow.setColorAt(0, QColor(255, 255, 255, 55));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(glow.center(), r.width() * 0.6, r.width() * 0.6);
    // ground line and the truck
    const bool wide = r.width() > r.height() * 2; // a strip: the truck goes beside the title
    // A 900 x 300 strip gives a truck 270 wide. A 400 x 500 panel is not wide and gives min(248,
    // 550) = 248. The height is 0.55 of the width, the 110:200 of the truck's grid, so nothing is
    // distorted.
    const double truckW = wide ? r.height() * 0.9 : qMin(r.width() * 0.62, r.height() * 1.1);
    const QRectF truck(r.right() - truckW - r.width() * 0.06, r.bottom() - truckW * 0.55 - r.height() * 0.09, truckW,
                       truckW * 0.55);
    p.setBrush(QColor(255, 255, 255, 30));
    // The line lies at 90% of the truck's height, grid row 99, just under the wheels, which end at
    // row 97.
    p.drawRect(QRectF(r.left(), truck.bottom() - truck.height() * 0.1, r.width(), 3));
    DrawMixerTruck(p, truck, QColor(255, 255, 255, 235), QColor(0xf3, 0x9c, 0x12));
    if (withTitle) {
        const int margin = qMax(20, r.width() / 14);
        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        f.setPixelSize(qMax(18, wide ? r.height() / 9 : r.width() / 15));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        const double titleWidth = wide ? truck.left() - r.left() - 2 * margin : r.width() - 2 * margin;
        const QRectF titleBox(r.left() + margin, r.top() + r.height() * (wide ? 0.28 : 0.2), titleWidth, r.height() * 0.3);
        p.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ProductTitle);
        QFont s = f;
        s.setBold(false);
        s.setPixelSize(qMax(11, wide ? r.height() / 15 : r.width() / 30));
        p.setFont(s);
        p.setPen(QColor(255, 255, 255, 200));
        const QFontMetrics fm(f);
        // Measures the title as wrapped, with the title font f and not the smaller font now set,
        // so the subtitle and the accent bar move down when the title takes more lines.
        const QRectF used = fm.boundingRect(titleBox.toRect(), Qt::AlignLeft | Qt::TextWordWrap, ProductTitle);
        p.drawText(QRectF(titleBox.left(), used.bottom() + 10, titleBox.width(), 40), Qt::AlignLeft | Qt::TextWordWrap,
                   QStringLiteral("送货开单 · 单据打印 · 统计对账 · 库存管理"));
        p.setBrush(QColor(0xf3, 0x9c, 0x12));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(titleBox.left(), used.bottom() + 46, 44, 4), 2, 2);
    }
    p.restore();
}
