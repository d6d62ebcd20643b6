#pragma once

#include "image/OrderedBands.h"

#include <QString>

#include <functional>

class QFileDevice;

/// Runs `read` on a thread of its own while the splash picture says that the file `name` is loading, and,
/// where `file` is given, how far its reading has got; the splash goes on drawing meanwhile. For a host's
/// picture, which is read before the window opens. Whatever `read` throws is thrown again here. Where no
/// thread can be started, `read` runs on the calling thread under the splash.
void readUnderSplash(const QString& name, const QFileDevice* file, const std::function<void()>& read,
                     const ThreadStart& start = startHelperThread);
