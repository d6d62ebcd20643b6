#pragma once

#include <pellux.h>

#include <QObject>
#include <QString>

class WkModel;

/// One operation of the engine. Make it with `new` and hand it to `PelluxThread::submit`, which takes it
/// through three steps: `prepare` and `finish` on the GUI thread, `execute` between them on the worker.
class PelluxCommand : public QObject {
    Q_OBJECT

public:
    /// Thrown by a finishing step when the engine cannot go on.
    struct Error {
        int code;
        QString message;
    };

    /// Shown to the user while the command runs.
    const QString& text() const { return text_; }
    /// What the user is to be told after a finishing step that the engine failed but survived; else empty.
    const QString& failure() const { return failure_; }
    /// Detail for the log.
    virtual QString logText() const { return {}; }

    /// Copies from the model all that `execute` needs. False skips `execute`, but not `finish`.
    virtual bool prepare() { return true; }
    /// Calls the engine. Touches nothing but the command's own members, and does not throw.
    virtual void execute() = 0;
    /// Checks the engine's answer and updates the model. May throw `Error`.
    virtual void finish() {}
    /// Called in place of all three steps when the queue drops the command.
    virtual void discarded() {}

    virtual bool isCancellable() const { return true; }
    virtual bool countsAsModification() const { return true; }
    /// Whether the queue reads the undo and redo counts anew after the command.
    virtual bool changesUndoStack() const { return false; }
    /// Whether the document and the engine stay in step where the command does nothing: where the system
    /// gives it no thread, or where the engine runs short of memory and takes back all that it did. Then the
    /// user is told so, and the engine goes on; else the engine ends.
    virtual bool mayGoUndone() const { return false; }
    /// Whether the finishing step, where the system gives the command no thread, has the queue owe what the
    /// command was for (`PelluxThread::owe`), to be done ahead of the next command: then the user is told,
    /// the engine goes on, and the change to the document stays counted.
    virtual bool mayBeOwed() const { return false; }
    /// Whether the finishing step does all that the command is for where the system gives it no thread, and
    /// calls no engine: then the engine goes on, and nothing is told.
    virtual bool worksWithoutThread() const { return false; }
    /// Where the system gave the command no thread and the user's action that submitted it tells that
    /// itself, once for all its commands, with what became of the action: notes why (for want of files or
    /// of memory) and answers true, and the queue tells nothing of it.
    virtual bool takesRefusal(bool /*forWantOfFiles*/) { return false; }

    WkModel* model() const { return model_; }
    bool mustComplete() const { return mustComplete_; }

protected:
    PelluxCommand(WkModel* model, QString text);

    /// Puts the command out of Cancel's reach.
    void setMustComplete() { mustComplete_ = true; }
    /// For the finishing step: whether `execute` has run.
    bool wasExecuted() const { return executed_; }
    /// For the finishing step: whether the system gave `execute` no thread to run on.
    bool foundNoThread() const { return foundNoThread_; }
    /// `PelluxThread::numCmdsSubmitted` just after this command was accepted.
    unsigned submissionCount() const { return submissionCount_; }

    /// Throws `Error` when memory has run out or the engine is faulted. Any other failure is logged and
    /// becomes the command's `failure`, which the queue tells the user; a refusal or a cancel is neither.
    void checkResult(int code, const QString& description);
    /// For the finishing step: what the user is to be told. Empty takes back what `checkResult` set.
    void setFailure(const QString& message) { failure_ = message; }
    /// Gives up before the engine is called, where what the command needs of the window's memory found no
    /// room: says so, and answers false for `prepare`. The engine goes on.
    bool failForLackOfRoom();
    /// Counts the lack of memory that the user is told of, once for the command however often it is told.
    void noteShortage();
    /// For a finishing step whose engine call ran short of memory and took back all that it did, as
    /// PxOutOfMemory says: tells the user so, and the engine goes on. Any other code is left to
    /// `checkResult`.
    void tellShortageOrCheck(int code, const QString& description);
    /// The words for an operation that memory ran short for.
    static QString shortageMessage(const QString& operation);
    /// For the entries that answer with a handle: none means that memory has run out.
    void checkHandle(const void* handle);
    /// For `execute`: PxFaulted when the context of `session` is faulted now, which the engine tells only
    /// through an entry; else what that entry answered. Needs no memory.
    static PxStatus contextStateOf(PxSession* session);
    /// For the finishing step of a command whose entry began no sub-session, with the states of the
    /// parent's context just before and after that entry: throws `Error` when the engine cannot go on.
    void checkBeginning(PxStatus before, PxStatus after);
    static QString handleText(const void* handle);

private:
    /// Names the action in the user's words, and the cause of its failure.
    static QString failureMessage(int code, const QString& description);

    friend class PelluxThread;

    WkModel* model_;
    QString text_;
    QString failure_;
    bool mustComplete_ = false;
    bool executed_ = false;
    bool foundNoThread_ = false;
    bool shortageNoted_ = false;
    unsigned submissionCount_ = 0;
    unsigned action_ = 0; ///< The user's action that submitted it, as `PelluxThread::Action` numbers them.
};
