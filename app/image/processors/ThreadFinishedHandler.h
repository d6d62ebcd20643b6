#pragma once

#include <QObject>

namespace tarvik {

/// Hears, on its own thread, that an `AbortableThread` has finished.
class ThreadFinishedHandler : public QObject {
    Q_OBJECT

public slots:
    virtual void handle() = 0;
};

} // namespace tarvik
