#pragma once

#include <QFile>
#include <QString>

#include <functional>

/// A file that is read through the descriptor that was checked, and still answers to its name: for messages,
/// and for the toolkit's guess at a picture's format. It is never opened again by its name, which may have
/// come to mean another file since.
class CheckedFile : public QFile {
public:
    explicit CheckedFile(const QString& name) : QFile(name), name_(name) {}

    QString fileName() const override { return name_; }
    /// Refuses: only `openRegularFile` and `adoptRegularFile` open it.
    bool open(OpenMode mode) override;

private:
    QString name_;
};

/// Opens `file` for reading by its name, which must name a regular file. A pipe, a device, a socket or a
/// folder is refused without being waited for: opening a pipe that nobody writes to would block, and reading
/// a device might never end. Every later read is of the file that was looked at, even when the name has come
/// to mean another by then. Answers why it could not be opened, in words for the user, or an empty text when
/// it is open.
QString openRegularFile(CheckedFile& file);

/// The same for `descriptor`, open for reading, which `file` then reads and closes; a refused descriptor is
/// closed at once.
QString adoptRegularFile(CheckedFile& file, int descriptor);

/// For tests: `step` runs in each `adoptRegularFile` with the file's name once the file has been checked and
/// before anything reads it, as another process might rename files then. Empty for none.
void setAfterCheckingStep(std::function<void(const QString&)> step);
