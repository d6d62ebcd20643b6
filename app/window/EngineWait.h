#pragma once

class PelluxThread;
class QString;
class QWidget;

/// Returns once the engine has finished what it holds, or has died, as `PelluxThread::waitUntilIdle` does.
/// A wait that goes on shows `purpose` and the running command in a box over `parent`, whose Cancel cancels
/// what may be cancelled and gives up the wait at once, so that no job holds the window for as long as it
/// runs. False when the user gave up. Once the wait is over the box is off the screen, before the caller goes
/// on, which is then to show itself busy (`WaitCursor`). Not to be called from a slot that a command's own
/// steps have set off.
bool waitForEngine(PelluxThread& engine, QWidget& parent, const QString& purpose);
