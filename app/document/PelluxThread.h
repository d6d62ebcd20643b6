#pragma once

#include "document/commands/PelluxCommand.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/// The only road to the engine: a queue of commands that run one at a time, in order, on one worker thread.
/// Everything but `progressCallback` is for the GUI thread.
class PelluxThread : public QThread {
    Q_OBJECT

public:
    explicit PelluxThread(QObject* parent = nullptr);
    /// Cancels the running command, waits for it, and deletes all commands unfinished.
    ~PelluxThread() override;

    /// Null until the main window has made one.
    static PelluxThread* instance();

    /// While it lives, the commands submitted make one action of the user's, named `name`, whose changes to
    /// the window `takeBack` undoes. Where the system gives the first of them no thread, the engine is as it
    /// was before the action: the queue then withdraws the rest of it, and of every such action queued behind
    /// it, has each taken back, latest first, and tells why, and the engine goes on. Once one of its
    /// commands has run, or where another command waits that was asked for since, the action is the
    /// engine's to complete, and a refused thread has the command wait for one (`commandAwaitsThread`).
    class Action {
    public:
        Action(const QString& name, std::function<void()> takeBack);
        ~Action();
        Action(const Action&) = delete;
        Action& operator=(const Action&) = delete;

    private:
        PelluxThread* queue_;
        unsigned outer_ = 0;
    };

    /// Takes ownership of the command and queues it. An idle queue prepares it at once, and a closed or dead
    /// one refuses it, so it may be deleted before this returns. Cancel does not touch a `mustComplete` one.
    void submit(PelluxCommand* command, bool mustComplete = false);

    /// Asks the command to stop if it is running, or withdraws it if it waits; only where `mayCancel`.
    void cancelCommand(PelluxCommand* command);
    bool mayCancel(const PelluxCommand* command) const;
    /// Whether the user's Cancel would do anything.
    bool canCancel() const;
    /// Whether the running command is asked to stop: for work that calls no engine, on any thread.
    bool isCancelling() const { return cancelling_ || aborting_; }

    /// Refuses submissions until `setOpen(true)`. True when nothing is left to run; otherwise
    /// `closureComplete` follows.
    bool close();
    bool isOpen() const { return open_; }
    void setOpen(bool open) { open_ = open; }

    /// While held, what is submitted waits in the queue, and no command starts; `setHeld(false)` starts what
    /// waits. For a file written from the document, which the engine must not write into meanwhile.
    void setHeld(bool held);
    bool isHeld() const { return held_; }

    bool isIdle() const { return !current_ && queue_.empty(); }
    /// The words for an operation that the system gave no thread, for want of files or of memory. With
    /// `owed`, says that the work is done again ahead of the next command.
    static QString refusalMessage(bool forWantOfFiles, const QString& operation, bool owed = false);
    /// Returns when the queue has drained or the engine is dead. Meanwhile windows repaint but take no input.
    /// Not to be called from a slot that a command's own steps have set off.
    void waitUntilIdle();
    /// After a fatal error of the engine, for the rest of the run.
    bool isLibraryDead() const { return libraryDead_; }
    /// Whether that error was lack of memory rather than a fault.
    bool diedOfMemoryShortage() const { return diedOfMemoryShortage_; }
    /// Whether the engine ended as the system would let the run open no more files.
    bool diedShortOfOpenFiles() const { return diedShortOfOpenFiles_; }

    PelluxCommand* currentCommand() const { return current_.get(); }
    /// Whether the current command waits for the system to give it a thread (`commandAwaitsThread`).
    bool awaitsThread() const { return current_ && awaitingThread_.isValid(); }
    QList<PelluxCommand*> queuedCommands() const;
    /// Whether a command of that class is running or waiting.
    template <typename Command>
    bool holds() const
    {
        const auto matches = [](const auto& command) {
            return qobject_cast<Command*>(command.get()) != nullptr;
        };
        return matches(current_) || std::ranges::any_of(queue_, matches);
    }

    /// Whether a stroke, a fill or another of the user's edits is running or waiting.
    bool holdsEdit() const;

    /// How many accepted commands counted as a modification of the document, and how many changes that went
    /// to no command.
    unsigned numCmdsSubmitted() const { return numCmdsSubmitted_; }
    /// A change to the document that no command carries, such as a setting that the next command reads,
    /// is work to save as much as a stroke is. Counted also after the engine has died.
    void countModification() { ++numCmdsSubmitted_; }
    /// Takes back the modification of a command that ended and left the document as it was: one withdrawn
    /// before it started, an edit of the masks that could not start, or a cut-out that was cancelled or
    /// failed. Its submission count stays.
    void voidModification(const PelluxCommand& command);
    /// The same for every modification counted after `mark`, a `numCmdsSubmitted`.
    void voidModificationsSince(unsigned mark);
    /// How many of the modifications counted after `mark`, a `numCmdsSubmitted`, were taken back so.
    unsigned voidedSince(unsigned mark) const;
    /// How many of the commands that wait in the queue count as modifications that were not taken back.
    unsigned countedWaiting() const;

    /// Relays the engine's progress, and answers whether it is to go on. Called on the worker thread.
    int progressCallback(std::uint8_t percent, void* userData);

    /// Whether the system has a thread to spare for the engine now. Where it has none, tells the user that
    /// the operation cannot be done, in the words of a command refused a thread: for work that cannot be
    /// taken back once its commands are queued.
    bool hasThreadFor(const QString& operation) const;

    /// Work that the document holds and the engine lacks, as marks whose command the system gave no thread:
    /// `repay` submits it again ahead of the next command submitted, once for each `key` however often it is
    /// owed. An edit that the document can do without and that finds something owed again as it starts, the
    /// repayment having been refused in turn, is refused as the repayment was rather than run without it.
    void owe(const void* key, std::function<void()> repay);
    /// The same for a command whose thread was refused, and which is submitted again as it is: with what it
    /// keeps alive for the engine meanwhile.
    void oweCommand(std::unique_ptr<PelluxCommand> command);
    /// Drops the commands owed, whose sessions have gone with their context. Those submitted again already
    /// compare `forgiven` with the count as they were owed, and do nothing.
    void forgiveOwedCommands()
    {
        owedCommands_.clear();
        ++forgiven_;
    }
    /// How often `forgiveOwedCommands` was called: a command owed while it was `mark` is to do nothing since.
    unsigned forgiven() const { return forgiven_; }

    /// Lists the commands at debug level.
    void dump() const;

public slots:
    /// Cancels the running command and withdraws the waiting ones, as far as `mayCancel` allows.
    void cancelCommandsSlot();

signals:
    void commandStarted(PelluxCommand* command);
    /// The command's finishing step is about to run.
    void commandFinished(PelluxCommand* command);
    void commandCancelling(PelluxCommand* command);
    /// The system gave the command, which the engine cannot do without, no thread: it is tried again in a
    /// moment, and what was submitted after it waits behind it.
    void commandAwaitsThread(PelluxCommand* command);
    void commandDiscarded(PelluxCommand* command);
    /// Emitted on the worker thread.
    void commandProgress(int percent, void* userData);
    void stateChanged();
    /// The queue has drained while closed.
    void closureComplete();
    /// The queue has drained while open.
    void queueEmptied();
    void deadLibrary(const QString& commandText, const QString& message);
    void submissionRejectedLibraryDead(PelluxCommand* command);

protected:
    void run() override;

private:
    void launchNext();
    void launchedSlot();
    void commandThreadFinishedSlot();
    void finishCurrent();
    void waitForWorker();
    /// Where the system gave the current command no thread and the engine cannot do without it: has it
    /// tried again in a moment, and answers true, unless it has waited for one long enough.
    bool awaitsAnotherThread();
    void retryThread();
    void discardQueued(PelluxCommand* command);
    /// Withdraws every waiting command that `mayCancel`.
    void withdrawQueued();
    void tellFailure(const QString& message);
    /// Where no command of the command's action has run, and all that waits is of that action and of those
    /// behind it: takes them back and answers its name. Else empty.
    QString takeBackActionsFrom(const PelluxCommand& command);
    /// Whether `takeBackActionsFrom` would take the command's action back.
    bool canTakeBackActionOf(const PelluxCommand& command) const;
    void dropAction(unsigned id);
    /// Drops the actions, but the open one, of which no command is left.
    void dropSpentActions();

    bool open_ = true;
    bool held_ = false;
    bool libraryDead_ = false;
    bool diedOfMemoryShortage_ = false;
    std::atomic<bool> cancelling_ = false;
    std::atomic<bool> aborting_ = false;
    bool workerRefused_ = false;   ///< The system gave the current command no thread to run on.
    bool refusedForFiles_ = false; ///< ... for the run might open no more files.
    bool diedShortOfOpenFiles_ = false;
    /// Whether the last thread that the system refused was refused for want of files.
    bool lastRefusalForFiles_ = false;
    /// Since the current command was first refused a thread that the engine cannot do without; invalid
    /// while none is.
    QElapsedTimer awaitingThread_;
    std::unique_ptr<PelluxCommand> current_;
    QString currentLogText_; ///< Taken before the worker starts: `logText` reads what `execute` writes.
    std::deque<std::unique_ptr<PelluxCommand>> queue_;
    unsigned numCmdsSubmitted_ = 0;
    std::vector<unsigned> voided_; ///< The submission counts of the modifications taken back, ascending.
    unsigned numLaunches_ = 0;
    QSet<QString> toldFailures_; ///< Since the queue last drained.
    std::mutex executing_;       ///< Held by the worker while it runs a command.

    struct PendingAction {
        unsigned id;
        QString name;
        std::function<void()> takeBack;
    };
    struct Debt {
        const void* key;
        std::function<void()> repay;
    };
    std::vector<Debt> owed_; ///< Oldest first.
    std::vector<std::unique_ptr<PelluxCommand>> owedCommands_;
    unsigned forgiven_ = 0;
    bool repaying_ = false;
    bool finishing_ = false; ///< In `finishCurrent`, whose slots may submit what a refusal brings about.
    /// Not from a finishing step: a refusal that a slot answers with a command would repay, be refused
    /// again, and so on without end while the system has no thread.
    void repayOwed();

    std::vector<PendingAction> actions_; ///< Those of which no command has run yet, oldest first.
    unsigned openAction_ = 0;            ///< The one that takes what is submitted now; 0 for none.
    unsigned numActions_ = 0;
};

/// The progress callback that every command hands to the engine.
int commandProgressCallback(std::uint8_t percent, void* userData);

/// The part of the bar that one of several engine calls of a command fills, in percent of the whole.
struct ProgressShare {
    int from = 0;
    int span = 100;

    /// The `index`th of `count` equal parts.
    static ProgressShare part(int index, int count)
    {
        const int from = 100 * index / count;
        return {from, 100 * (index + 1) / count - from};
    }
};

/// The same, for a call whose data is the `ProgressShare` that it fills: a command whose calls each report
/// from 0 to 100 has its bar go forward through them, not back to the start at each one.
int sharedProgressCallback(std::uint8_t percent, void* share);
