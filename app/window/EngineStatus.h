#pragma once

#include <QObject>

class PelluxCommand;
class PelluxThread;
class QAction;
class QProgressBar;
class QStatusBar;
class QToolButton;

/// Shows in the status bar what the engine is doing, with a progress bar and a Cancel button; while a file is
/// written, which cannot be cancelled, without the button.
class EngineStatus : public QObject {
    Q_OBJECT

public:
    /// Becomes a child of `statusBar`, and keeps `cancel` enabled while it would do something.
    EngineStatus(PelluxThread& engine, QStatusBar& statusBar, QAction& cancel);

    /// What the status line says while `command` waits for the system to give the engine a thread.
    static QString awaitingThreadText(const PelluxCommand& command);

    /// While a file is written, the status line says what, and the progress bar how far it has got: it
    /// shows itself busy until it hears a share.
    void showWrite(const QString& text);
    /// From 0 to 100.
    void showWriteProgress(int percent);
    void endWrite();
    /// The engine has stopped for good, and what it was doing with it: before the box that tells why is up,
    /// the bar and the Cancel button leave.
    void showEngineStopped();

private:
    void commandStartedSlot(PelluxCommand* command);
    void commandFinishedSlot(PelluxCommand* command);
    void commandCancellingSlot(PelluxCommand* command);
    void commandAwaitsThreadSlot(PelluxCommand* command);
    void commandDiscardedSlot(PelluxCommand* command);
    void commandProgressSlot(int percent);
    void updateCancelEnabledness();
    void showText(const QString& text);

    PelluxThread& engine_;
    QStatusBar& statusBar_;
    QAction& cancel_;
    QWidget* progressRow_;
    QProgressBar* progressBar_;
    QToolButton* cancelButton_;
    QString shownText_;
    bool writing_ = false;
};
