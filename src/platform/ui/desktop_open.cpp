#include "desktop_open.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <memory>

namespace ui {

QString DesktopOpener = QStringLiteral("xdg-open");

namespace {

QString openerPath()
{
    if (DesktopOpener.contains(QLatin1Char('/')))
        return QFileInfo(DesktopOpener).isExecutable() ? DesktopOpener : QString();
    return QStandardPaths::findExecutable(DesktopOpener);
}

void startOpener(const QUrl &url, const std::function<void(const DesktopOpenFailure &)> &failed)
{
    const QString program = openerPath();
    if (program.isEmpty()) {
        if (failed)
            failed({true, DesktopOpener + QStringLiteral(": not found")});
        return;
    }
    // No parent: an opener that runs the application in its foreground must outlive this
    // object's owner, and is never killed on exit.
    auto *p = new QProcess;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(p, &QProcess::errorOccurred, p, [p, failed](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        if (failed)
            failed({true, DesktopOpener + QStringLiteral(": ") + p->errorString()});
        p->deleteLater();
    });
    QObject::connect(p, &QProcess::finished, p, [p, failed, clock](int code, QProcess::ExitStatus status) {
        const bool refused = status != QProcess::NormalExit || code != 0;
        if (refused && clock->elapsed() < OpenerVerdictMs && failed) {
            // Its verdict is the last line; the ones before list every program it tried.
            QString said = QString::fromLocal8Bit(p->readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1).trimmed();
            if (said.isEmpty())
                said = DesktopOpener + QStringLiteral(": exit code ") + QString::number(code);
            failed({false, said});
        }
        p->deleteLater();
    });
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(program, {url.isLocalFile() ? url.toLocalFile() : url.toString()});
}

} // namespace

void openWithDesktop(const QUrl &url, std::function<void(const DesktopOpenFailure &)> failed)
{
    // The opener is watched by the user-interface thread's event loop.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, [url, failed] { startOpener(url, failed); }, Qt::QueuedConnection);
    else
        startOpener(url, failed);
}

} // namespace ui
