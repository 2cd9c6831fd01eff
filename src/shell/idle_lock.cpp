/*
 * Polls the idle time on a timer and calls onLock once the global IdleMinutes, read afresh at each
 * tick, is reached.
 */
#include "idle_lock.h"

#include "core/globals.h"
#include "platform/ui/idle_time.h"

IdleLock::IdleLock(QObject *parent) : QObject(parent)
{
    idleMilliseconds = [] { return ui::idleMilliseconds(); };
    timer_.setInterval(10000);
    connect(&timer_, &QTimer::timeout, this, &IdleLock::tick);
}

void IdleLock::setEnabled(bool on)
{
    if (on)
        timer_.start();
    else
        timer_.stop();
}

void IdleLock::tick()
{
    if (IdleMinutes <= 0 || !idleMilliseconds)
        return;
    const qint64 idleSeconds = idleMilliseconds() / 1000;
    // While the operator stays idle, each later tick calls onLock again.
    if (idleSeconds >= static_cast<qint64>(IdleMinutes) * 60 && onLock)
        onLock();
}
