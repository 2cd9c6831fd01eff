#pragma once
// The navigation home page: a flow chart of the most used commands and today's figures.
#include <QWidget>
#include <atomic>
#include <functional>

#include "platform/db/mem_table.h"

class QTextBrowser;
class QMenu;
namespace ui { class BusyIndicator; }

class TFrm_XT_Welcome : public QWidget
{
    Q_OBJECT
public:
    explicit TFrm_XT_Welcome(QWidget *parent = nullptr);

    // Runs the main window's command of a page link (set by the main window).
    std::function<void(const QString &linkName)> runCommand;

    QTextBrowser *CppWebBrowser1 = nullptr;
    ui::BusyIndicator *AID_Tree = nullptr;

    double TodaySaleQty = 0, TodaySaleAmt = 0, TodayOutQty = 0, TodayOutAmt = 0, TodayInQty = 0, TodayInAmt = 0;

    void RefreshWelcomePage();
    void LoadTodayTotals();   // today's figures into the six values (on the calling thread)
    bool isRefreshing() const { return refreshing_; }
    void BuildWelcomePage();  // on the user-interface thread
    // The page text with the figures filled in.
    QString FilledPage() const;
    void HandleLink(const QUrl &url);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void setFigures(const double *figures, int pairs);
    std::atomic<bool> refreshing_{false};
};

// Today's delivered, issued and received quantities and amounts (six figures, in pairs);
// answers how many pairs were read before a failing query.
int LoadTodayTotals(double *figures);
