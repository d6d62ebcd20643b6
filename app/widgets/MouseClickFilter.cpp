#include "widgets/MouseClickFilter.h"

#include <QApplication>

MouseClickFilter::MouseClickFilter(QObject* parent) : QTimer(parent)
{
    setSingleShot(true);
    connect(this, &QTimer::timeout, this, &MouseClickFilter::singleClickTimeout);
}

bool MouseClickFilter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (pendingRelease_) {
            pendingRelease_.reset(); // This release ends a double click.
        } else {
            pendingRelease_.reset(static_cast<QMouseEvent*>(event)->clone());
            start(QApplication::doubleClickInterval());
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        stop();
        emit doubleClick(static_cast<QMouseEvent*>(event));
    }
    return false;
}

void MouseClickFilter::singleClickTimeout()
{
    // Taken out first: a receiver may open a dialog, whose event loop brings further clicks here.
    if (const auto release = std::move(pendingRelease_))
        emit singleClick(release.get());
}
