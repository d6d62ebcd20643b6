#include "shell/RoomToDraw.h"

#include "shell/RunApplication.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintDevice>
#include <QWidget>

bool windowHasRoomToDraw(const QWidget& widget)
{
    QBackingStore* contents = widget.window()->backingStore();
    // Sized just before the window is drawn; until then there is nothing to find wanting.
    if (!contents || contents->size().isEmpty())
        return true;
    const QPaintDevice* device = contents->paintDevice();
    return device && device->paintEngine();
}

EndWhereAWindowCannotDraw::EndWhereAWindowCannotDraw(QObject* parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool EndWhereAWindowCannotDraw::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        !windowHasRoomToDraw(*static_cast<QWidget*>(watched)))
        endForLackOfMemory("out of memory: there was no room to draw the window");
    return false;
}
