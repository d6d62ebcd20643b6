#include "window/EngineStatus.h"

#include "document/PelluxThread.h"

#include <QAction>
#include <QBoxLayout>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

namespace {

constexpr int ProgressBarWidth = 160;

/// Holds the painting of the status bar while it lives, so that its words and its bar change in one frame:
/// the bar repaints at once when its value changes, and would show its new value beside the old words.
class OneFrame {
public:
    explicit OneFrame(QStatusBar& statusBar) : statusBar_(statusBar), wasUpdating_(statusBar.updatesEnabled())
    {
        statusBar_.setUpdatesEnabled(false);
    }
    OneFrame(const OneFrame&) = delete;
    OneFrame& operator=(const OneFrame&) = delete;
    ~OneFrame() { statusBar_.setUpdatesEnabled(wasUpdating_); }

private:
    QStatusBar& statusBar_;
    bool wasUpdating_;
};

} // namespace

EngineStatus::EngineStatus(PelluxThread& engine, QStatusBar& statusBar, QAction& cancel)
    : QObject(&statusBar), engine_(engine), statusBar_(statusBar), cancel_(cancel), progressRow_(new QWidget),
      progressBar_(new QProgressBar), cancelButton_(new QToolButton)
{
    progressBar_->setFixedWidth(ProgressBarWidth);
    cancelButton_->setDefaultAction(&cancel);
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    // A write cannot be cancelled: the button leaves while one runs, and keeps its room so that the bar
    // stays where it is.
    QSizePolicy keepsRoom = cancelButton_->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    cancelButton_->setSizePolicy(keepsRoom);
    auto* row = new QHBoxLayout(progressRow_);
    row->setContentsMargins({});
    row->addWidget(progressBar_);
    row->addWidget(cancelButton_);

    // The row keeps its room while hidden, or the canvas would jump under the brush at every stroke.
    QSizePolicy policy = progressRow_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    progressRow_->setSizePolicy(policy);
    statusBar.addPermanentWidget(progressRow_);

    connect(&engine, &PelluxThread::commandStarted, this, &EngineStatus::commandStartedSlot);
    connect(&engine, &PelluxThread::commandFinished, this, &EngineStatus::commandFinishedSlot);
    connect(&engine, &PelluxThread::commandCancelling, this, &EngineStatus::commandCancellingSlot);
    connect(&engine, &PelluxThread::commandAwaitsThread, this, &EngineStatus::commandAwaitsThreadSlot);
    connect(&engine, &PelluxThread::commandDiscarded, this, &EngineStatus::commandDiscardedSlot);
    connect(&engine, &PelluxThread::commandProgress, this, &EngineStatus::commandProgressSlot);
    connect(&engine, &PelluxThread::stateChanged, this, &EngineStatus::updateCancelEnabledness);
    connect(&cancel, &QAction::triggered, &engine, &PelluxThread::cancelCommandsSlot);
    updateCancelEnabledness();
}

void EngineStatus::commandStartedSlot(PelluxCommand* command)
{
    const OneFrame frame(statusBar_);
    progressBar_->setValue(0);
    showText(command->text());
    updateCancelEnabledness();
}

void EngineStatus::commandFinishedSlot(PelluxCommand*)
{
    if (statusBar_.currentMessage() == shownText_)
        statusBar_.clearMessage();
}

void EngineStatus::commandCancellingSlot(PelluxCommand* command)
{
    showText(tr("Cancelling: %1").arg(command->text()));
}

void EngineStatus::commandAwaitsThreadSlot(PelluxCommand* command)
{
    const OneFrame frame(statusBar_);
    showText(awaitingThreadText(*command));
    updateCancelEnabledness();
}

QString EngineStatus::awaitingThreadText(const PelluxCommand& command)
{
    return tr("Waiting for the system to give the engine a thread: %1").arg(command.text());
}

void EngineStatus::commandDiscardedSlot(PelluxCommand*)
{
    updateCancelEnabledness();
}

void EngineStatus::commandProgressSlot(int percent)
{
    progressBar_->setValue(percent);
}

void EngineStatus::showWrite(const QString& text)
{
    const OneFrame frame(statusBar_);
    writing_ = true;
    progressBar_->setRange(0, 0);
    showText(text);
    updateCancelEnabledness();
}

void EngineStatus::showWriteProgress(int percent)
{
    if (!writing_)
        return;
    progressBar_->setRange(0, 100);
    progressBar_->setValue(percent);
}

void EngineStatus::endWrite()
{
    const OneFrame frame(statusBar_);
    writing_ = false;
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    if (statusBar_.currentMessage() == shownText_)
        statusBar_.clearMessage();
    updateCancelEnabledness();
}

void EngineStatus::showEngineStopped()
{
    updateCancelEnabledness();
}

void EngineStatus::updateCancelEnabledness()
{
    // A dead engine's last command is still its current one until its end has been told.
    const bool working = !engine_.isIdle() && !engine_.isLibraryDead();
    cancel_.setEnabled(working && engine_.canCancel());
    cancelButton_->setVisible(!writing_);
    progressRow_->setVisible(writing_ || working);
}

void EngineStatus::showText(const QString& text)
{
    shownText_ = text;
    statusBar_.showMessage(text);
}
