#pragma once

#include "document/PelluxThread.h"
#include "document/WkModel.h"

#include <QDeadlineTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace harness {

/// A command that does what the test tells it to, and answers `result` as the engine would.
struct ScriptedCommand : PelluxCommand {
    explicit ScriptedCommand(const QString& name, QStringList* log = nullptr)
        : PelluxCommand(WkModel::theModel(), name), steps(log)
    {}

    bool prepare() override
    {
        note("prepare");
        return prepares;
    }
    void execute() override { work(); }
    void finish() override
    {
        note(wasExecuted() ? "finish" : "skip");
        checkResult(result, text());
    }
    void discarded() override { note("discard"); }
    bool mayGoUndone() const override { return goesUndone; }

    void note(const char* step) const
    {
        if (steps)
            steps->append(QString::fromLatin1(step) + ' ' + text());
    }

    QStringList* steps;
    bool prepares = true;
    /// Whether the document can do without it, as without a stroke.
    bool goesUndone = false;
    std::function<void()> work = [] {};
    int result = PxOk;
};

/// Keeps the queue busy for as long as it lives, so that what is submitted meanwhile has to wait.
class QueueBlocker {
public:
    QueueBlocker()
    {
        auto* command = new ScriptedCommand(QStringLiteral("blocker"));
        command->work = [released = release_.get_future().share()] { released.wait(); };
        PelluxThread::instance()->submit(command);
    }
    ~QueueBlocker() { release_.set_value(); }

private:
    std::promise<void> release_;
};

/// Runs until the engine cancels it, or for `length`, and tells which. Given `over`, which the engine's
/// thread asks, it runs past `length` until `over` answers true, for up to a minute more: so that what
/// the job is to outlast comes on a busy machine too.
struct LongJob : ScriptedCommand {
    explicit LongJob(std::chrono::milliseconds length = std::chrono::seconds(3),
                     std::function<bool()> over = {})
        : ScriptedCommand("Long job")
    {
        work = [this, length, over = std::move(over)] {
            const QDeadlineTimer patience(length);
            const QDeadlineTimer longest(length + std::chrono::minutes(1));
            while (!patience.hasExpired() || (over && !over() && !longest.hasExpired())) {
                if (commandProgressCallback(0, this) == PxProgressCancel) {
                    *cancelled = true;
                    return;
                }
                QThread::msleep(5);
            }
        };
    }
    /// Outlives the job, which the queue deletes once it has finished.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

} // namespace harness
