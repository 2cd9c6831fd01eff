#pragma once
// Edit box with a drop-down button that opens a shared PopupHost under itself. Before the
// host opens, initPopup() lets the window configure the host's content for this box (the
// picker is told which table to list and where the pick goes). Besides its text the box keeps
// an integer tag: the key of the record it names (0 for free text).
// Keys: F4 or Alt+Down open the drop-down.
#include <QLineEdit>
#include <QPointer>

namespace ui {

class PopupHost;

class PopupEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit PopupEdit(QWidget *parent = nullptr);

    void setPopupHost(PopupHost *host) { host_ = host; }
    PopupHost *popupHost() const { return host_; }

    qint64 tag() const { return tag_; }
    void setTag(qint64 t) { tag_ = t; }

    bool isPopupVisible() const;

public slots:
    void showPopup();  // initPopup, then the host under the box
    void closePopup();

signals:
    void initPopup();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QPointer<PopupHost> host_;
    qint64 tag_ = 0;
};

} // namespace ui
