#pragma once

#include "app/document/UnthrottledProgress.h"
#include "document/PelluxThread.h"

#include <functional>

/// Does `submit`, and presses Cancel between the preparation of that command and the start of its work.
inline void cancelledAtOnce(PelluxThread& queue, const std::function<void()>& submit)
{
    const UnthrottledProgress everyReport;
    QObject::connect(
        &queue, &PelluxThread::stateChanged, &queue, [&] { queue.cancelCommand(queue.currentCommand()); },
        Qt::SingleShotConnection);
    submit();
    queue.waitUntilIdle();
}
