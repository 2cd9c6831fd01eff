#pragma once
// Small icons drawn in code: a transparent, antialiased 16×16 canvas (sharp on high-density
// screens) handed to a drawing function in 16-unit coordinates.
#include <QPainter>
#include <QPixmap>
#include <functional>

namespace ui {
QPixmap paintedPixmap(const std::function<void(QPainter &)> &draw, int size = 16);
}
