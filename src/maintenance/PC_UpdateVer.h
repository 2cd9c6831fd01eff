#pragma once
// 在线升级: checks the download site for a newer build, shows its notes, downloads the
// upgrader with progress; a finished download closes this window and the main window, whose
// exit sequence then starts the upgrader.
#include <QDialog>
#include <QElapsedTimer>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
struct UpgraderDownload;

class TFrm_PC_UpdateVer : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_PC_UpdateVer(QWidget *owner = nullptr);
    ~TFrm_PC_UpdateVer() override;

    QLabel *LB_Msg = nullptr;
    QLabel *LB_OldVer = nullptr;
    QLabel *LB_NewVer = nullptr;
    QLabel *LB_Title = nullptr;
    QTextBrowser *LB_Content = nullptr;
    QProgressBar *PB_Progress = nullptr;
    QLabel *LB_Progress = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    int CheckResult = 0;
    QElapsedTimer DownloadStartTick;
    // Set once the upgrader is in place: whoever showed the window closes the main window.
    bool DownloadFinished = false;

    void StartCheck();
    void ShowCheckResult();
    void BitBtn1Click();
    void BitBtn2Click();
    void StartDownload();
    void ShowDownloadProgress(qint64 contentLength, qint64 readCount);

signals:
    void checkShown();     // the result of a check is on screen
    void downloadEnded();  // a download ended (finished, failed or refused) while the window is open

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    void paintEvent(QPaintEvent *e) override;

private:
    void DownloadStepBegin();
    void DownloadStepEnd();
    void FinishDownload();
    bool checkedOnce_ = false;
    std::shared_ptr<UpgraderDownload> download_;
};
