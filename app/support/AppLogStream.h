#pragma once

#include <QDir>
#include <QFile>

#include <mutex>

/// The log file of this run. Lines are written through `appLog()`.
class AppLogStream {
public:
    static constexpr int DaysKept = 7;

    /// Opens a new file in `folder`, named by the time, and removes those older than `DaysKept`.
    /// Makes the folder when it is missing. Writes nowhere unless it is this user's own, and no link.
    explicit AppLogStream(const QString& folder);

    /// The application's log, in `folder()`. Opened on first use.
    static AppLogStream& instance();
    /// The folder of the application's log, this user's own within the temporary folder; empty where there
    /// is no temporary folder, and then there is no log.
    static QString folder();

    /// For qInstallMessageHandler: drops debug messages, logs the others and echoes the grave ones.
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    void writeLine(const QString& text);

    /// Empty when no file could be opened.
    QString fileName() const { return file_.isOpen() ? file_.fileName() : QString(); }

private:
    std::recursive_mutex mutex_; // the toolkit may warn while we write
    QFile file_;
};
