#pragma once
// How long the user-interface thread's event loop went without a turn while one of these lived:
// a timer ticking every 10 ms notes the longest time between its ticks, which is how long the
// windows answered nothing.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class EventLoopGaps
{
public:
    EventLoopGaps()
    {
        beat_.setInterval(10);
        QObject::connect(&beat_, &QTimer::timeout, [this] { note(); });
        since_.start();
        beat_.start();
    }
    // The longest gap so far, in milliseconds (the one running up to now included).
    qint64 longestMs()
    {
        note();
        return longest_;
    }
    void restart()
    {
        since_.restart();
        longest_ = 0;
    }

private:
    void note() { longest_ = std::max(longest_, since_.restart()); }
    QTimer beat_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};
