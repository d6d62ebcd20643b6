#include "support/SafeWrite.h"

#include <QSaveFile>

WriteResult writeFileSafely(const QString& path, const std::function<bool(QFileDevice&)>& write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {WriteResult::NotOpened, file.error()};

    // commit() overlooks a failure of its own last flush.
    const bool written = write(file) && file.flush() && file.commit();
    return {written ? WriteResult::Written : WriteResult::NotWritten, file.error()};
}
