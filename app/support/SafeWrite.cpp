#include "support/SafeWrite.h"

#include <QSaveFile>

WriteResult writeFileSafely(const QString& path, const std::function<bool(QFileDevice&)>& write)
{
    QSaveFile file(path);
    // Unbuffered, so that a full disk fails the very write that meets it. A buffer is flushed by seek(),
    // size() and commit(), which forget the failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {WriteResult::NotOpened, file.error()};

    const bool written = write(file) && file.commit();
    return {written ? WriteResult::Written : WriteResult::NotWritten, file.error()};
}

QString whyFileCannotBeWritten(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.cancelWriting();
    return {};
}
