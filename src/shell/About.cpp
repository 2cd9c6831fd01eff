/*
 * Builds a fixed-size about dialog whose upper part is painted and whose lower part is laid out.
 * The constructor creates the caption and value rows once and leaves the version label empty;
 * showEvent fills that label at each showing, and paintEvent draws the banner into the strip that
 * the layout's top margin keeps free.
 */
#include "About.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "brand_art.h"
#include "core/globals.h"
#include "login_logic.h"

namespace {
// Shared by the layout's top margin and by paintEvent, so that the rows begin just where the
// banner ends. Of the height 358, 190 for the banner and 8 at the bottom leave 160; the grid takes
// 154 (margins 12, notice 30, four rows of 28).
constexpr int kBannerHeight = 190;
}

TFrm_About::TFrm_About(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_About"));
    setWindowTitle(QStringLiteral("关于我们"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(546, 358);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, kBannerHeight, 0, 8);
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("GridPanel1"));
    grid->setContentsMargins(20, 8, 20, 4);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(0, 30);
    grid->setColumnStretch(1, 35);
    grid->setColumnStretch(2, 35);
    auto *notice = new QLabel(QStringLiteral("澄枫软件 · 专注混凝土行业的送货单管理"), this);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(QStringLiteral("font-weight: bold; color: #1f2933; font-size: 11pt;"));
    notice->setFixedHeight(30);
    grid->addWidget(notice, 0, 0, 1, 3);
    // Adds one line to the grid: the caption right-aligned in column 0, the value left-aligned
    // across columns 1 and 2. Row 0 belongs to the notice, so callers count from 1.
    auto row = [&](int r, const QString &caption, QLabel *value) {
        auto *c = new QLabel(caption, this);
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c->setStyleSheet(QStringLiteral("color: #7b8794;"));
        c->setFixedHeight(28);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setFixedHeight(28);
        grid->addWidget(c, r, 0);
        grid->addWidget(value, r, 1, 1, 2);
    };
    LB_Ver = new QLabel(this);
    LB_Ver->setObjectName(QStringLiteral("LB_Ver"));
    LB_Ver->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *Label5Value = LB_Ver;
    row(1, QStringLiteral("版本："), Label5Value);
    auto *site = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:#2f6cb8;text-decoration:none;\">%1</a>")
                                .arg(SiteUrl.toHtmlEscaped()),
                            this);
    site->setOpenExternalLinks(true);
    row(2, QStringLiteral("官方网站："), site);
    row(3, QStringLiteral("服务热线："), new QLabel(QStringLiteral("400-812-6035（工作日 8:30-17:30）"), this));
    row(4, QStringLiteral("版权："), new QLabel(CopyrightText, this));
    lay->addLayout(grid);
    lay->addStretch(1);
}

void TFrm_About::showEvent(QShowEvent *e)
{
    LB_Ver->setText(VersionLine());
    QDialog::showEvent(e);
}

void TFrm_About::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    DrawBrandBanner(p, QRect(0, 0, width(), kBannerHeight), true);
}
