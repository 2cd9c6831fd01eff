#pragma once
// A compact ribbon: an application button with its menu, a row of tabs, and per tab a row of
// labelled groups holding large buttons (icon over text) and columns of up to three small
// buttons (icon beside text).
#include <QIcon>
#include <QList>
#include <QWidget>

class QTabBar;
class QStackedWidget;
class QToolButton;
class QMenu;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;

namespace ui {

class RibbonGroup : public QWidget
{
    Q_OBJECT
public:
    explicit RibbonGroup(const QString &caption, QWidget *parent = nullptr);
    QToolButton *addLargeButton(const QString &objectName, const QString &text, const QIcon &icon);
    QToolButton *addSmallButton(const QString &objectName, const QString &text, const QIcon &icon);
    QString caption() const { return caption_; }
    QList<QToolButton *> buttons() const { return buttons_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QToolButton *makeButton(const QString &objectName, const QString &text, const QIcon &icon);
    QString caption_;
    QHBoxLayout *row_ = nullptr;
    QVBoxLayout *smallColumn_ = nullptr;
    int smallInColumn_ = 0;
    QList<QToolButton *> buttons_;
};

class Ribbon : public QWidget
{
    Q_OBJECT
public:
    explicit Ribbon(QWidget *parent = nullptr);

    QToolButton *applicationButton() const { return appButton_; }
    void setApplicationMenu(QMenu *menu);

    int addTab(const QString &caption);
    RibbonGroup *addGroup(int tab, const QString &caption);
    int tabCount() const;
    QString tabText(int tab) const;
    QList<RibbonGroup *> groups(int tab) const;
    void setCurrentTab(int tab);
    int currentTab() const;
    // Every button of every tab, in order.
    QList<QToolButton *> allButtons() const;
    QToolButton *button(const QString &objectName) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QToolButton *appButton_ = nullptr;
    QTabBar *tabs_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QList<QList<RibbonGroup *>> groups_;
};

} // namespace ui
