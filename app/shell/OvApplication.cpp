#include "shell/OvApplication.h"

#include "files/FileHandler.h"
#include "window/OvMainWindow.h"

#include <QFileOpenEvent>

bool OvApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        requestedFile_ = static_cast<QFileOpenEvent*>(event)->file();
        if (const OvMainWindow* window = OvMainWindow::instance()) {
            window->fileHandler()->loadFile(requestedFile_);
            return true;
        }
    }
    return QApplication::event(event);
}
