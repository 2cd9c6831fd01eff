#pragma once
// The main window's idle-lock timer: every 10 seconds, when the operator's idle minutes are
// above 0 and nothing was typed or clicked for that long, it asks for the lock.
#include <QObject>
#include <QTimer>
#include <functional>

class IdleLock : public QObject
{
    Q_OBJECT
public:
    explicit IdleLock(QObject *parent = nullptr);

    std::function<qint64()> idleMilliseconds; // the system's idle time (injected by tests)
    std::function<void()> onLock;             // runs the lock

    void setEnabled(bool on);
    bool isEnabled() const { return timer_.isActive(); }
    void tick(); // one timer event

private:
    QTimer timer_;
};
