#include "document/PelluxThread.h"

#include "document/DocumentHost.h"
#include "document/commands/PxCmdNumAvailableUndoRedo.h"
#include "support/MemoryShortage.h"
#include "support/RunLimits.h"
#include "support/ThreadStart.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

#include <chrono>
#include <iterator>
#include <utility>

namespace {

PelluxThread* theThread = nullptr;

/// How long a command that the engine cannot do without waits for the system to give it a thread, asking
/// again at each interval: a shortage of memory or of files is often over as soon as another program has
/// ended, and then the engine goes on where it would otherwise have been lost. Beyond that the engine ends,
/// and the window advises saving the project, rather than keep the window waiting on a document that may
/// not be saved meanwhile.
constexpr std::chrono::milliseconds ThreadPatience = std::chrono::seconds(5);
constexpr std::chrono::milliseconds ThreadRetryInterval(100);

void logStep(const PelluxCommand& command, const char* step, const QString& detail)
{
    qWarning("%s - %s (%s)", qUtf8Printable(command.text()), step, qUtf8Printable(detail));
}

void logStep(const PelluxCommand& command, const char* step)
{
    logStep(command, step, command.logText());
}

/// On the GUI thread and past the queue: the counts are right before the next command starts.
void refreshUndoCounts(WkModel* model)
{
    PxCmdNumAvailableUndoRedo counts(model);
    if (counts.prepare()) {
        counts.execute();
        counts.finish();
    }
}

} // namespace

int commandProgressCallback(std::uint8_t percent, void* userData)
{
    return PelluxThread::instance()->progressCallback(percent, userData);
}

int sharedProgressCallback(std::uint8_t percent, void* share)
{
    const auto& part = *static_cast<const ProgressShare*>(share);
    return commandProgressCallback(static_cast<std::uint8_t>(part.from + percent * part.span / 100), nullptr);
}

PelluxThread::PelluxThread(QObject* parent) : QThread(parent)
{
    theThread = this;
    setObjectName(QStringLiteral("PelluxThread"));
    connect(this, &QThread::finished, this, &PelluxThread::commandThreadFinishedSlot);
}

PelluxThread::~PelluxThread()
{
    if (isRunning())
        qDebug("PelluxThread::~PelluxThread: Waiting to abort current command");
    aborting_ = true;
    open_ = false;
    waitForWorker();
    dropUnusedEventDispatcher(*this);

    // Commands take objects with them, and whoever watches those may still look at the queue.
    current_.reset();
    std::exchange(queue_, {});
    std::exchange(owedCommands_, {});
    std::exchange(actions_, {});
    theThread = nullptr;
}

PelluxThread* PelluxThread::instance()
{
    return theThread;
}

PelluxThread::Action::Action(const QString& name, std::function<void()> takeBack) : queue_(theThread)
{
    if (!queue_)
        return;
    const unsigned id = ++queue_->numActions_;
    queue_->actions_.push_back({id, name, std::move(takeBack)});
    outer_ = std::exchange(queue_->openAction_, id);
}

PelluxThread::Action::~Action()
{
    if (!queue_ || theThread != queue_)
        return;
    queue_->openAction_ = outer_;
    queue_->dropSpentActions();
}

void PelluxThread::submit(PelluxCommand* command, bool mustComplete)
{
    std::unique_ptr<PelluxCommand> owned(command);
    if (!open_) {
        qWarning("Trapped a PelluxCommand being submitted when PelluxThread is closed");
        return;
    }
    if (libraryDead_) {
        emit submissionRejectedLibraryDead(command);
        return;
    }

    repayOwed();
    // An idle queue may have finished a repayment at once, and that may have ended the engine.
    if (libraryDead_) {
        emit submissionRejectedLibraryDead(command);
        return;
    }

    if (mustComplete)
        command->setMustComplete();
    if (command->countsAsModification())
        ++numCmdsSubmitted_;
    command->submissionCount_ = numCmdsSubmitted_;
    command->action_ = openAction_;
    queue_.push_back(std::move(owned));
    if (!current_ && !held_)
        launchNext();
}

void PelluxThread::setHeld(bool held)
{
    held_ = held;
    if (!held_ && !current_ && !queue_.empty())
        launchNext();
}

void PelluxThread::launchNext()
{
    ++numLaunches_;
    cancelling_ = false;
    current_ = std::move(queue_.front());
    queue_.pop_front();
    emit stateChanged();
    launchedSlot();
}

void PelluxThread::launchedSlot()
{
    PelluxCommand* command = current_.get();
    logStep(*command, "prepare");
    if (!command->prepare()) {
        qWarning("%s - prepare failed", qUtf8Printable(command->text()));
        qDebug() << "Cannot execute command (prepare failed):" << command->text();
        commandThreadFinishedSlot();
        return;
    }

    currentLogText_ = command->logText();
    logStep(*command, "execute", currentLogText_);
    if (libraryDead_) {
        emit commandDiscarded(command);
        commandThreadFinishedSlot();
        return;
    }
    qDebug() << "PelluxThread::run" << command->text();
    command->executed_ = true;
    // The worker runs no event loop, and so needs no descriptor for one: the toolkit's dispatcher would open
    // it after `startThread` has seen that one may be opened, and end the run where another was opened first.
    giveInertEventDispatcher(*this);
    // Where what is owed ahead of it was refused again, an edit that the document can do without is refused
    // too: it would run before it.
    const bool repaymentRefused =
        (!owed_.empty() || !owedCommands_.empty()) && command->changesUndoStack() && command->mayGoUndone();
    if (repaymentRefused || !startThread(*this, open_ ? LowPriority : HighPriority)) {
        // Told as the worker's end would be: the caller of `submit` may not bear the box that tells it.
        command->executed_ = false;
        command->foundNoThread_ = true;
        workerRefused_ = true;
        // Held back behind a repayment refused again, the edit is refused for what that repayment lacked.
        if (!repaymentRefused)
            lastRefusalForFiles_ = !descriptorsCanOpen(descriptorsForAThread);
        refusedForFiles_ = lastRefusalForFiles_;
        QMetaObject::invokeMethod(this, &PelluxThread::commandThreadFinishedSlot, Qt::QueuedConnection);
        return;
    }
    dropAction(command->action_);
    emit commandStarted(command);
}

bool PelluxThread::awaitsAnotherThread()
{
    const PelluxCommand& command = *current_;
    const bool needed = workerRefused_ && !libraryDead_ && !aborting_ && !command.worksWithoutThread() &&
                        !command.mayGoUndone() && !command.mayBeOwed() && !canTakeBackActionOf(command);
    if (!needed || (awaitingThread_.isValid() && awaitingThread_.elapsed() >= ThreadPatience.count())) {
        awaitingThread_.invalidate();
        return false;
    }
    if (!awaitingThread_.isValid())
        awaitingThread_.start();
    // Nothing behind it starts meanwhile: it stays the current command, prepared as it was, and the engine
    // is as the command found it, as while a command runs. Where the window waits for the queue to drain,
    // as for a new session to begin, it goes on waiting.
    workerRefused_ = false;
    refusedForFiles_ = false;
    emit commandAwaitsThread(current_.get());
    QTimer::singleShot(ThreadRetryInterval, this, &PelluxThread::retryThread);
    return true;
}

void PelluxThread::retryThread()
{
    if (!current_ || aborting_ || isRunning())
        return;
    PelluxCommand* command = current_.get();
    command->executed_ = true;
    command->foundNoThread_ = false;
    giveInertEventDispatcher(*this);
    if (!startThread(*this, open_ ? LowPriority : HighPriority)) {
        command->executed_ = false;
        command->foundNoThread_ = true;
        workerRefused_ = true;
        lastRefusalForFiles_ = !descriptorsCanOpen(descriptorsForAThread);
        refusedForFiles_ = lastRefusalForFiles_;
        commandThreadFinishedSlot();
        return;
    }
    awaitingThread_.invalidate();
    dropAction(command->action_);
    emit commandStarted(command);
}

void PelluxThread::run()
{
    const std::lock_guard lock(executing_);
    current_->execute();
}

void PelluxThread::waitForWorker()
{
    wait();
    // Orders the worker's writes before our reads in a way that a race detector can see.
    const std::lock_guard lock(executing_);
}

void PelluxThread::commandThreadFinishedSlot()
{
    waitForWorker();
    if (awaitsAnotherThread())
        return;
    finishCurrent();

    // From here on a slot that submits launches the next command itself.
    const unsigned launchesBefore = numLaunches_;
    current_.reset();
    currentLogText_.clear();
    dropSpentActions();
    emit stateChanged();
    if (numLaunches_ != launchesBefore)
        return;

    if (!queue_.empty()) {
        if (!held_)
            launchNext();
        return;
    }
    toldFailures_.clear();
    if (open_)
        emit queueEmptied();
    else
        emit closureComplete();
}

void PelluxThread::finishCurrent()
{
    PelluxCommand* command = current_.get();
    logStep(*command, "hasFinished");
    const QScopedValueRollback finishing(finishing_, true);
    emit commandFinished(command);
    const bool refused = std::exchange(workerRefused_, false);
    try {
        command->finish();
        // Without a thread of its own the engine cannot work at all, as when its memory has run out or no
        // file may be opened. A command that the document can do without has left all as it was, and the next
        // may find a thread once there is room, or files, for it.
        const bool forWantOfFiles = refused && std::exchange(refusedForFiles_, false);
        const bool leftUndone = refused && !command->worksWithoutThread();
        const auto tellRefusal = [&](const QString& operation, bool owed = false) {
            if (!forWantOfFiles)
                noteMemoryShortage();
            if (!command->takesRefusal(forWantOfFiles))
                tellFailure(refusalMessage(forWantOfFiles, operation, owed));
        };
        // An action none of whose commands has run has left the engine as it was, and the window puts its
        // own part back.
        const QString takenBack =
            leftUndone && !command->mayGoUndone() ? takeBackActionsFrom(*command) : QString();
        if (!takenBack.isEmpty()) {
            tellRefusal(takenBack);
        } else if (leftUndone && !command->mayGoUndone() && !command->mayBeOwed()) {
            if (forWantOfFiles) {
                diedShortOfOpenFiles_ = true;
                throw PelluxCommand::Error{PxFaulted,
                                           tr("Too many open files: the engine could not start a thread")};
            }
            throw PelluxCommand::Error{PxOutOfMemory,
                                       tr("Out of memory: the system could not start a thread")};
        }
        if (leftUndone && takenBack.isEmpty()) {
            // What is owed is still the document's.
            const bool owed = command->mayBeOwed();
            if (!owed)
                voidModification(*command);
            tellRefusal(command->text(), owed);
        }
        tellFailure(command->failure());
    } catch (const PelluxCommand::Error& error) {
        qDebug() << error.message;
        diedOfMemoryShortage_ = error.code == PxOutOfMemory || error.code == PxFatalOutOfMemory;
        if (diedOfMemoryShortage_)
            noteMemoryShortage();
        libraryDead_ = true;
        emit deadLibrary(command->text(), error.message);
        // The command itself has ended, and no cancel is left to tell of.
        withdrawQueued();
    }
    if (command->changesUndoStack())
        refreshUndoCounts(command->model());
}

QString PelluxThread::refusalMessage(bool forWantOfFiles, const QString& operation, bool owed)
{
    const QString refused = (forWantOfFiles ? tr("Too many open files: the system could not start a thread "
                                                 "while performing the operation: %1")
                                            : tr("Out of memory: the system could not start a thread while "
                                                 "performing the operation: %1"))
                                .arg(operation);
    return owed ? refused + ' ' + tr("It will be tried again before the next operation.") : refused;
}

bool PelluxThread::hasThreadFor(const QString& operation) const
{
    if (threadsCanStart(1))
        return true;
    const bool forWantOfFiles = !descriptorsCanOpen(descriptorsForAThread);
    if (!forWantOfFiles)
        noteMemoryShortage();
    // Not kept among the failures told while the queue works: the user may ask again before it drains.
    DocumentHost::current().reportFailure(refusalMessage(forWantOfFiles, operation));
    return false;
}

void PelluxThread::owe(const void* key, std::function<void()> repay)
{
    if (std::ranges::none_of(owed_, [key](const Debt& debt) { return debt.key == key; }))
        owed_.push_back({key, std::move(repay)});
}

void PelluxThread::oweCommand(std::unique_ptr<PelluxCommand> command)
{
    owedCommands_.push_back(std::move(command));
}

void PelluxThread::repayOwed()
{
    if (repaying_ || finishing_ || (owed_.empty() && owedCommands_.empty()))
        return;
    // What the repayments submit must not repay again, and is no part of the user's action that comes next.
    const QScopedValueRollback repaying(repaying_, true);
    const QScopedValueRollback outsideActions(openAction_, 0u);
    const unsigned mark = numCmdsSubmitted_;
    for (std::unique_ptr<PelluxCommand>& command : std::exchange(owedCommands_, {}))
        submit(command.release());
    for (const Debt& debt : std::exchange(owed_, {}))
        debt.repay();
    // The document holds what is repaid already: it is no change to save.
    voidModificationsSince(mark);
}

void PelluxThread::tellFailure(const QString& message)
{
    // The commands behind one that failed tend to fail alike, and the user hears it once.
    if (message.isEmpty() || toldFailures_.contains(message))
        return;
    toldFailures_.insert(message);
    DocumentHost::current().reportFailure(message);
}

bool PelluxThread::canTakeBackActionOf(const PelluxCommand& command) const
{
    const auto first = std::ranges::find(actions_, command.action_, &PendingAction::id);
    if (command.action_ == 0 || first == actions_.end())
        return false;
    // Those behind it read the window as this one left it, and none of them has run either. Anything else
    // that waits was asked for since, of the window as it is now: then the action is no longer the last word.
    const auto ofTheseActions = [&](const std::unique_ptr<PelluxCommand>& queued) {
        return std::any_of(first, actions_.end(),
                           [&](const PendingAction& action) { return action.id == queued->action_; });
    };
    return std::ranges::all_of(queue_, ofTheseActions);
}

QString PelluxThread::takeBackActionsFrom(const PelluxCommand& command)
{
    if (!canTakeBackActionOf(command))
        return {};
    const auto first = std::ranges::find(actions_, command.action_, &PendingAction::id);
    const QString name = first->name;
    std::vector<PendingAction> takenBack(std::make_move_iterator(first),
                                         std::make_move_iterator(actions_.end()));
    actions_.erase(first, actions_.end());
    voidModification(command);
    for (auto action = takenBack.rbegin(); action != takenBack.rend(); ++action) {
        // Each withdrawal runs slots, which may change the queue.
        const QList<PelluxCommand*> waiting = queuedCommands();
        for (const QPointer<PelluxCommand>& queued :
             QList<QPointer<PelluxCommand>>(waiting.begin(), waiting.end())) {
            if (queued && queued->action_ == action->id)
                discardQueued(queued);
        }
        if (action->takeBack)
            action->takeBack();
    }
    return name;
}

void PelluxThread::dropAction(unsigned id)
{
    if (id == 0)
        return;
    const auto place = std::ranges::find(actions_, id, &PendingAction::id);
    if (place != actions_.end())
        actions_.erase(place);
}

void PelluxThread::dropSpentActions()
{
    std::erase_if(actions_, [this](const PendingAction& action) {
        const auto ofIt = [&](const std::unique_ptr<PelluxCommand>& command) {
            return command && command->action_ == action.id;
        };
        return action.id != openAction_ && !ofIt(current_) && std::ranges::none_of(queue_, ofIt);
    });
}

bool PelluxThread::mayCancel(const PelluxCommand* command) const
{
    return libraryDead_ || (command->isCancellable() && !command->mustComplete());
}

bool PelluxThread::canCancel() const
{
    if (current_ && !mayCancel(current_.get()))
        return false;
    return !queue_.empty() || (current_ && !cancelling_);
}

void PelluxThread::cancelCommand(PelluxCommand* command)
{
    if (!command || !mayCancel(command))
        return;
    if (command != current_.get()) {
        discardQueued(command);
        return;
    }
    cancelling_ = true;
    logStep(*command, "cancelling", currentLogText_);
    emit commandCancelling(command);
}

void PelluxThread::discardQueued(PelluxCommand* command)
{
    const auto place = std::ranges::find(queue_, command, &std::unique_ptr<PelluxCommand>::get);
    if (place == queue_.end())
        return;
    const std::unique_ptr<PelluxCommand> owned = std::move(*place);
    queue_.erase(place);

    emit commandDiscarded(command);
    logStep(*command, "discarded");
    voidModification(*command);
    command->discarded();
}

void PelluxThread::voidModification(const PelluxCommand& command)
{
    if (!command.countsAsModification())
        return;
    const unsigned count = command.submissionCount();
    const auto place = std::ranges::upper_bound(voided_, count);
    if (place == voided_.begin() || place[-1] != count)
        voided_.insert(place, count);
}

void PelluxThread::voidModificationsSince(unsigned mark)
{
    for (unsigned count = mark; count != numCmdsSubmitted_;) {
        ++count;
        const auto place = std::ranges::upper_bound(voided_, count);
        if (place == voided_.begin() || place[-1] != count)
            voided_.insert(place, count);
    }
}

unsigned PelluxThread::voidedSince(unsigned mark) const
{
    return unsigned(voided_.end() - std::ranges::upper_bound(voided_, mark));
}

unsigned PelluxThread::countedWaiting() const
{
    const auto counted = [this](const std::unique_ptr<PelluxCommand>& command) {
        return command->countsAsModification() &&
               !std::ranges::binary_search(voided_, command->submissionCount_);
    };
    return unsigned(std::ranges::count_if(queue_, counted));
}

void PelluxThread::cancelCommandsSlot()
{
    qDebug("PelluxThread::cancelCommandsSlot");
    cancelCommand(current_.get());
    withdrawQueued();
}

void PelluxThread::withdrawQueued()
{
    // Each withdrawal runs slots, which may change the queue.
    const QList<PelluxCommand*> queued = queuedCommands();
    const QList<QPointer<PelluxCommand>> lastFirst(queued.rbegin(), queued.rend());
    for (PelluxCommand* command : lastFirst)
        cancelCommand(command);
    emit stateChanged();
}

bool PelluxThread::close()
{
    open_ = false;
    if (isRunning())
        setPriority(HighPriority);
    return isIdle();
}

void PelluxThread::waitUntilIdle()
{
    while (!isIdle() && !libraryDead_)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

QList<PelluxCommand*> PelluxThread::queuedCommands() const
{
    QList<PelluxCommand*> commands;
    for (const auto& command : queue_)
        commands.append(command.get());
    return commands;
}

bool PelluxThread::holdsEdit() const
{
    // What cannot be cancelled only keeps the engine in step with the document.
    const auto isEdit = [this](const std::unique_ptr<PelluxCommand>& command) {
        return command && command->changesUndoStack() && mayCancel(command.get());
    };
    return isEdit(current_) || std::ranges::any_of(queue_, isEdit);
}

int PelluxThread::progressCallback(std::uint8_t percent, void* userData)
{
    emit commandProgress(percent, userData);
    return aborting_ || cancelling_ ? PxProgressCancel : PxProgressContinue;
}

void PelluxThread::dump() const
{
    if (current_)
        qDebug() << "PelluxThread: " << current_->text() << " [Current command]";
    for (const auto& command : queue_)
        qDebug() << "PelluxThread: " << command->text() << " []";
}
