#include "window/EngineWait.h"

#include "document/PelluxThread.h"
#include "support/ProductStrings.h"
#include "window/EngineStatus.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

/// A wait that ends within this is not worth a box, which would only flicker.
constexpr int QuietMilliseconds = 400;

bool isDone(const PelluxThread& engine)
{
    return engine.isIdle() || engine.isLibraryDead();
}

/// Quits `loop` once the engine is done.
void quitWhenDone(PelluxThread& engine, QEventLoop& loop)
{
    const auto check = [&engine, &loop] {
        if (isDone(engine))
            loop.quit();
    };
    QObject::connect(&engine, &PelluxThread::stateChanged, &loop, check);
    QObject::connect(&engine, &PelluxThread::commandDiscarded, &loop, check);
    QObject::connect(&engine, &PelluxThread::queueEmptied, &loop, check);
    QObject::connect(&engine, &PelluxThread::closureComplete, &loop, check);
    QObject::connect(&engine, &PelluxThread::deadLibrary, &loop, check);
}

/// What the engine does, or what it waits for: a command that waits for a thread is not running.
QString runningText(const PelluxThread& engine)
{
    const PelluxCommand* command = engine.currentCommand();
    if (!command)
        return {};
    return engine.awaitsThread() ? EngineStatus::awaitingThreadText(*command) : command->text();
}

} // namespace

bool waitForEngine(PelluxThread& engine, QWidget& parent, const QString& purpose)
{
    if (isDone(engine))
        return true;
    {
        QEventLoop loop;
        quitWhenDone(engine, loop);
        QTimer::singleShot(QuietMilliseconds, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (isDone(engine))
            return true;
    }

    // Modal, so that nothing else the user does can change what is being waited for.
    QDialog box(&parent);
    box.setObjectName("engineWait");
    box.setWindowTitle(ProductStrings::displayName);
    box.setWindowModality(Qt::ApplicationModal);
    auto* text = new QLabel(purpose);
    text->setTextFormat(Qt::PlainText);
    auto* running = new QLabel(runningText(engine));
    running->setTextFormat(Qt::PlainText);
    auto* progress = new QProgressBar;
    progress->setRange(0, 100);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addWidget(running);
    layout->addWidget(progress);
    layout->addWidget(buttons);

    QEventLoop loop;
    quitWhenDone(engine, loop);
    QObject::connect(&engine, &PelluxThread::commandStarted, running,
                     [running](PelluxCommand* command) { running->setText(command->text()); });
    QObject::connect(&engine, &PelluxThread::commandAwaitsThread, running, [running](PelluxCommand* command) {
        running->setText(EngineStatus::awaitingThreadText(*command));
    });
    QObject::connect(&engine, &PelluxThread::commandProgress, progress, &QProgressBar::setValue);
    bool gaveUp = false;
    const auto giveUp = [&] {
        gaveUp = true;
        loop.quit();
    };
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    QObject::connect(&box, &QDialog::rejected, &loop, giveUp);
    box.show();
    loop.exec();
    if (gaveUp) {
        engine.cancelCommandsSlot();
        return false;
    }
    // What waited goes on at once on this thread, which draws nothing more until it is done: the box leaves
    // the screen now, and the window under it is drawn again, or a Cancel would stay there that cancels
    // nothing.
    box.hide();
    parent.repaint();
    return true;
}
