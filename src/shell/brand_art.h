#pragma once
// The program's own artwork, drawn rather than shipped: the blue banner with the mixer truck
// used by the login and the about box, and the small round emblem.
#include <QColor>
#include <QRect>

class QPainter;

void DrawBrandBanner(QPainter &p, const QRect &r, bool withTitle);
void DrawMixerTruck(QPainter &p, const QRectF &r, const QColor &body, const QColor &accent);
void DrawEmblem(QPainter &p, const QRectF &r);
