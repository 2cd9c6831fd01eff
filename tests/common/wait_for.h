#pragma once
// Runs the event loop until the condition holds or the time is up, whatever the machine's load.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

inline bool waitFor(const std::function<bool()> &cond, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return cond();
}
