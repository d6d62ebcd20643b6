#include "support/MainFrame.h"

#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>

namespace {
QPointer<QMainWindow> frame;
}

void setMainFrame(QMainWindow* window)
{
    frame = window;
}

QWidget* dialogParent()
{
    return frame;
}

void showStatusMessage(const QString& text, int milliseconds)
{
    if (frame)
        frame->statusBar()->showMessage(text, milliseconds);
}

void clearStatusMessage()
{
    if (frame)
        frame->statusBar()->clearMessage();
}

QString statusMessage()
{
    return frame ? frame->statusBar()->currentMessage() : QString();
}
