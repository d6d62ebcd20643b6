#include "shell/OvApplication.h"

#include "files/FileHandler.h"
#include "host/ControlFileHandOff.h"
#include "host/HostError.h"
#include "support/AppLog.h"
#include "support/Warning.h"
#include "window/OvMainWindow.h"

#include <QDebug>
#include <QFileOpenEvent>

namespace {
constexpr char ControlFileSuffix[] = ".ovpx";
}

bool OvApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        requestedFile_ = static_cast<QFileOpenEvent*>(event)->file();
        if (const OvMainWindow* window = OvMainWindow::instance()) {
            openRequestedFile(*window, requestedFile_);
            return true;
        }
    }
    return QApplication::event(event);
}

void OvApplication::openRequestedFile(const OvMainWindow& window, const QString& path)
{
    if (!path.endsWith(ControlFileSuffix, Qt::CaseInsensitive)) {
        window.fileHandler()->loadFile(path);
        return;
    }
    qDebug() << "GasPipe got a File Open event. File name is: " << path;
    try {
        ControlFileHandOff::adoptArriving(path);
    } catch (const HostError& error) {
        const QString reason = QString::fromUtf8(error.what());
        appLog() << reason;
        showWarning(
            tr("The control file %1 was refused, and the current job goes on.\n\n%2").arg(path, reason));
    }
}
