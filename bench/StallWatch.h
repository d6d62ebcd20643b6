#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

/// The longest time between two turns of the event loop, as a timer that asks for every turn sees it.
class StallWatch {
public:
    StallWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest = std::max(longest, double(now - last_) / 1e9);
            last_ = now;
        });
        clock_.start();
        timer_.start(0);
    }

    double longest = 0; ///< In seconds.

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
};
