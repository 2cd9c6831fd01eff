/*
 * Builds a strip of tabs over a stack of pages, each page a row of button groups. addTab grows the
 * stack, the group lists and the tab bar together, so one index serves all three, and a group can
 * be added only after its tab. A change of the current tab reaches the stack through a signal.
 * Lookups by object name walk the groups in the order they were added. The button looks come from
 * one style sheet set on the ribbon, while the backgrounds and dividers are painted by hand.
 */
#include "ribbon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_look.h"

namespace ui {

namespace {

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kContentHeight = 74; // the button area of a group

// Qt style sheets write the namespace separator as two dashes, so these selectors match ui::Ribbon
// and ui::RibbonGroup; renaming a class or an object name here silently loses its style. A single
// arg call fills every %1 with the accent colour.
QString ribbonStyleSheet()
{
    const QString accent = accentColour().name();
    return QStringLiteral(R"(
ui--Ribbon QToolButton#RibbonAppButton {
    color: #ffffff; font-weight: bold; border: none; border-top-left-radius: 3px; border-top-right-radius: 3px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 #245a9e);
    padding: 4px 18px; margin: 0 6px 0 4px;
}
ui--Ribbon QToolButton#RibbonAppButton:hover { background: #3b7fd1; }
ui--Ribbon QToolButton#RibbonAppButton::menu-indicator { image: none; width: 0; }
ui--Ribbon QTabBar::tab {
    background: transparent; border: 1px solid transparent; border-bottom: none;
    padding: 5px 18px; margin: 0 1px; color: #27364a; min-width: 40px;
}
ui--Ribbon QTabBar::tab:selected {
    background: #fbfcfe; border-color: #c9d4e2; color: %1; font-weight: bold;
    border-top-left-radius: 3px; border-top-right-radius: 3px;
}
ui--Ribbon QTabBar::tab:hover:!selected { background: #e4ecf7; border-radius: 3px; }
ui--RibbonGroup QToolButton {
    border: 1px solid transparent; border-radius: 3px; background: transparent; color: #1f2933; padding: 2px;
}
ui--RibbonGroup QToolButton:hover { background: #e3edfa; border-color: #a9c3e6; }
ui--RibbonGroup QToolButton:pressed { background: #cadcf4; border-color: %1; }
ui--RibbonGroup QLabel#RibbonGroupCaption { color: #66768a; font-size: 9pt; }
)")
        .arg(accent);
}

} // namespace

RibbonGroup::RibbonGroup(const QString &caption, QWidget *parent) : QWidget(parent), caption_(caption)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 3, 8, 1);
    outer->setSpacing(0);
    // The buttons get a holder of fixed height, so captions line up across groups whatever buttons
    // they contain.
    auto *content = new QWidget(this);
    content->setFixedHeight(kContentHeight);
    row_ = new QHBoxLayout(content);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(2);
    outer->addWidget(content);
    auto *label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("RibbonGroupCaption"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(18);
    outer->addWidget(label);
}

QToolButton *RibbonGroup::makeButton(const QString &objectName, const QString &text, const QIcon &icon)
{
    auto *b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setText(text);
    b->setIcon(icon);
    b->setAutoRaise(true);
    // Without focus on click, the keyboard stays in the field being edited when a ribbon button is
    // pressed, and that field gets no focus-out event from the click.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    // Creation order is kept here, and Ribbon::allButtons passes it on.
    buttons_ << b;
    return b;
}

QToolButton *RibbonGroup::addLargeButton(const QString &objectName, const QString &text, const QIcon &icon)
{
    QToolButton *b = makeButton(objectName, text, icon);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(kLargeIcon, kLargeIcon));
    b->setFixedHeight(kContentHeight);
    b->setMinimumWidth(58);
    row_->addWidget(b);
    smallColumn_ = nullptr; // small buttons after a large one start a new column
    return b;
}

QToolButton *RibbonGroup::addSmallButton(const QString &objectName, const QString &text, const QIcon &icon)
{
    QToolButton *b = makeButton(objectName, text, icon);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(kSmallIcon, kSmallIcon));
    // 74 / 3 − 1 = 23, so three buttons and the two gaps of 1 between them take 71 of the 74
    // available.
    b->setFixedHeight(kContentHeight / 3 - 1);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A column starts for the first small button, after a large one, and when the current column
    // holds three: five small buttons in a row give columns of three and two.
    if (!smallColumn_ || smallInColumn_ == 3) {
        auto *holder = new QWidget(this);
        smallColumn_ = new QVBoxLayout(holder);
        smallColumn_->setContentsMargins(0, 0, 0, 0);
        smallColumn_->setSpacing(1);
        smallColumn_->addStretch(1);
        row_->addWidget(holder);
        smallInColumn_ = 0;
    }
    // The last item is the stretch, so inserting before it keeps the buttons packed at the top in
    // the order added.
    smallColumn_->insertWidget(smallColumn_->count() - 1, b);
    ++smallInColumn_;
    return b;
}

void RibbonGroup::paintEvent(QPaintEvent *)
{
    // A thin divider on the right closes the group.
    QPainter p(this);
    // The end colours are fully transparent, so the line fades out at top and bottom. It lies
    // inside the right margin of 8 and does not touch the buttons.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xdd, 0xe4, 0xee, 0));
    g.setColorAt(0.5, QColor(0xc3, 0xcf, 0xde));
    g.setColorAt(1, QColor(0xdd, 0xe4, 0xee, 0));
    p.fillRect(QRect(width() - 1, 6, 1, height() - 12), g);
}

Ribbon::Ribbon(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(ribbonStyleSheet());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 0);
    outer->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    appButton_ = new QToolButton(this);
    appButton_->setObjectName(QStringLiteral("RibbonAppButton"));
    appButton_->setPopupMode(QToolButton::InstantPopup);
    appButton_->setFocusPolicy(Qt::NoFocus);
    // Bottom alignment makes the button and the tabs meet the panel even when their heights
    // differ.
    head->addWidget(appButton_, 0, Qt::AlignBottom);
    tabs_ = new QTabBar(this);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setFocusPolicy(Qt::NoFocus);
    head->addWidget(tabs_, 0, Qt::AlignBottom);
    head->addStretch(1);
    outer->addLayout(head);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("RibbonPages"));
    // A group needs 74 for buttons, 18 for the caption and 4 for its vertical margins, 96 in all,
    // so 100 holds it with 4 to spare.
    pages_->setFixedHeight(kContentHeight + 26);
    outer->addWidget(pages_);
    // This is the sole link from tab to page, and it relies on both having the same index.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

// The tool button does not take ownership of the menu, so the caller keeps it alive.
void Ribbon::setApplicationMenu(QMenu *menu) { appButton_->setMenu(menu); }

int Ribbon::addTab(const QString &caption)
{
    auto *page = new QWidget(pages_);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    // The trailing stretch pushes the groups to the left; addGroup relies on it being the last
    // item.
    row->addStretch(1);
    pages_->addWidget(page);
    groups_.append(QList<RibbonGroup *>());
    // The tab is added last because the first one becomes current at once and emits
    // currentChanged, by which time its page is in the stack.
    return tabs_->addTab(caption);
}

RibbonGroup *Ribbon::addGroup(int tab, const QString &caption)
{
    QWidget *page = pages_->widget(tab);
    // The cast holds because addTab gives each page a QHBoxLayout. The page is used unchecked, so
    // tab must be an index that addTab returned.
    auto *row = static_cast<QHBoxLayout *>(page->layout());
    auto *g = new RibbonGroup(caption, page);
    row->insertWidget(row->count() - 1, g);
    groups_[tab].append(g);
    return g;
}

int Ribbon::tabCount() const { return tabs_->count(); }
QString Ribbon::tabText(int tab) const { return tabs_->tabText(tab); }
// An index out of range gives an empty list, unlike addGroup, which needs a valid one.
QList<RibbonGroup *> Ribbon::groups(int tab) const { return groups_.value(tab); }
void Ribbon::setCurrentTab(int tab) { tabs_->setCurrentIndex(tab); }
int Ribbon::currentTab() const { return tabs_->currentIndex(); }

QList<QToolButton *> Ribbon::allButtons() const
{
    QList<QToolButton *> all;
    for (const auto &tab : groups_)
        for (RibbonGroup *g : tab)
            all += g->buttons();
    return all;
}

QToolButton *Ribbon::button(const QString &objectName) const
{
    // With duplicate object names the earliest button wins, so names should be unique across all
    // tabs.
    for (QToolButton *b : allButtons())
        if (b->objectName() == objectName)
            return b;
    return nullptr;
}

void Ribbon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The top of the page stack marks where the tab strip ends, so the painting follows the layout
    // when the tab height changes.
    const int top = pages_->geometry().top();
    // Title strip in a light tint, the button panel nearly white, a fine line below.
    p.fillRect(QRect(0, 0, width(), top), QColor(0xe9, 0xef, 0xf7));
    QLinearGradient g(0, top, 0, height());
    g.setColorAt(0, QColor(0xfb, 0xfc, 0xfe));
    g.setColorAt(1, QColor(0xf0, 0xf4, 0xf9));
    p.fillRect(QRect(0, top, width(), height() - top), g);
    p.setPen(QColor(0xc9, 0xd4, 0xe2));
    p.drawLine(0, top, width(), top);
    p.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace ui
