#pragma once
// Drop-down host of a picker: a frameless pop-up frame holding one content widget (the
// picker frame), shown under the control that opened it. One host serves every box of its
// window that shares the content, one box at a time. Esc and a click outside close it.
#include <QFrame>
#include <QPointer>

namespace ui {

class PopupHost : public QFrame
{
    Q_OBJECT
public:
    explicit PopupHost(QWidget *parent = nullptr);

    void setContent(QWidget *content); // the host takes ownership
    QWidget *content() const { return content_; }

    // Size of the drop-down; the content sets the width before every show. The drop-down is
    // never narrower than the content's size hint, nor wider than the screen.
    void setPopupWidth(int w) { width_ = w; }
    int popupWidth() const { return width_; }
    void setPopupHeight(int h) { height_ = h; }
    int popupHeight() const { return height_; }

    // Shows the host under anchor (above it when the screen has no room below), keeping it
    // on the screen. The anchor is remembered until the host closes.
    void showUnder(QWidget *anchor);
    QWidget *anchor() const { return anchor_; }
    // Where a drop-down of `size` goes for an anchor (both in screen coordinates): under it,
    // else above it, moved and shrunk to lie whole on the screen's available area.
    static QRect placement(const QRect &anchor, QSize size, const QRect &avail);

signals:
    void closed();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    QPointer<QWidget> content_;
    QPointer<QWidget> anchor_;
    int width_ = 400;
    int height_ = 340;
};

} // namespace ui
