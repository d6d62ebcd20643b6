/*
 * Routes a file that the system asks to open by whether there is a window and by the file's
 * suffix. The event handler passes the path to takeRequestedFile, which opens it in the window,
 * adopts a control file at once, or leaves the path waiting in requestedFile_. A control file is
 * adopted the same way with or without a window, and its refusal ends in the log and a warning.
 */
#include "shell/OvApplication.h"

#include "files/FileHandler.h"
#include "host/ControlFileHandOff.h"
#include "host/HostError.h"
#include "support/AppLog.h"
#include "support/Warning.h"
#include "window/OvMainWindow.h"

#include <QDebug>
#include <QFileOpenEvent>

#include <new>

namespace {

constexpr char ControlFileSuffix[] = ".ovpx";

bool isControlFile(const QString& path)
{
    // Only the end of the name counts, in either case: job.OVPX is a control file, job.ovpx.png is
    // not.
    return path.endsWith(ControlFileSuffix, Qt::CaseInsensitive);
}

/// Needs no window: a control file only publishes its paths.
void adoptRequestedControlFile(const QString& path)
{
    qDebug() << "GasPipe got a File Open event. File name is: " << path;
    QString reason;
    try {
        ControlFileHandOff::adoptArriving(path);
        return;
    } catch (const HostError& error) {
        reason = QString::fromUtf8(error.what());
    } catch (const std::bad_alloc&) {
        reason = OvApplication::tr("There was not enough memory to read it.");
    }
    appLog() << reason;
    showWarning(OvApplication::tr("The control file %1 was refused, and the current job goes on.\n\n%2")
                    .arg(path, reason));
}

} // namespace

bool OvApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen &&
        takeRequestedFile(static_cast<QFileOpenEvent*>(event)->file(), requestedFile_))
        return true;
    return QApplication::event(event);
}

bool OvApplication::takeRequestedFile(const QString& path, QString& waiting)
{
    if (const OvMainWindow* window = OvMainWindow::instance()) {
        openRequestedFile(*window, path);
        return true;
    }
    // Were it to wait, the window would open it as a picture.
    if (isControlFile(path)) {
        adoptRequestedControlFile(path);
        return true;
    }
    // A later request replaces an earlier one, so one path at most waits; false lets the event go
    // on to the toolkit.
    waiting = path;
    return false;
}

void OvApplication::openRequestedFile(const OvMainWindow& window, const QString& path)
{
    if (isControlFile(path))
        adoptRequestedControlFile(path);
    else
        window.fileHandler()->loadFile(path);
}
