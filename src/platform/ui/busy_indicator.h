#pragma once
// A spinning ring of sectors that shows that work is under way. Paints nothing while
// stopped, so a stopped indicator leaves only its background.
#include <QColor>
#include <QTimer>
#include <QWidget>

namespace ui {

class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget *parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const { return timer_.isActive(); }

    void setColor(const QColor &c);
    QColor color() const { return color_; }
    void setIndicatorSize(int px);      // diameter of the ring
    int indicatorSize() const { return size_; }
    int frame() const { return frame_; } // advances once per animation step

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static constexpr int kSectors = 12;
    QTimer timer_;
    QColor color_ = Qt::white;
    int size_ = 48;
    int frame_ = 0;
};

} // namespace ui
