#include "shell/RoomToDraw.h"

#include "shell/RunApplication.h"
#include "support/AppLog.h"
#include "support/StartUp.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPixmapCache>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

/// How often a window that found no room seeks it again, where nothing else makes it try.
constexpr int secondsBetweenTries = 1;

/// What painting a widget may take beside the window's contents, in the toolkit's own allocations, which it
/// does not check: the run would end with a signal inside them.
constexpr std::size_t roomAPaintTakes = std::size_t(256) << 10;

/// What the painter takes beside that to clip a paint to `region`, whose pixels are `ratio` of the device's
/// each way: a region of several rectangles is clipped with a span of 16 bytes for each of its rectangles on
/// every row of its bounds. The main window's own paints fall between its panels and bars, in dozens of
/// rectangles: over 1000 rows, half a megabyte.
std::size_t roomToClipTo(const QRegion& region, qreal ratio)
{
    constexpr std::size_t bytesASpan = 16;
    if (region.rectCount() < 2)
        return 0;
    const auto rows = std::size_t(std::ceil(region.boundingRect().height() * ratio));
    return bytesASpan * rows * std::size_t(region.rectCount());
}

/// Whether the room of a paint whose clip takes `clipRoom` can be had now.
bool roomToPaint(std::size_t clipRoom)
{
    void* volatile probe = std::malloc(roomAPaintTakes + clipRoom);
    if (!probe)
        return false;
    std::free(probe);
    return true;
}

/// Gives back the pictures that the toolkit keeps only to draw them again sooner, such as the splash's: it
/// would keep them for half a minute after it last drew them, in room that a window waits for. Drawn again,
/// they are made again.
void giveBackKeptPictures()
{
    QPixmapCache::clear();
}

/// Whether the room of a paint whose clip takes `clipRoom` can be had now, or once the kept pictures are
/// given back.
bool roomToPaintGivingBack(std::size_t clipRoom)
{
    if (roomToPaint(clipRoom))
        return true;
    giveBackKeptPictures();
    return roomToPaint(clipRoom);
}

/// Whether the window has been given contents of its own size, found room for or not.
bool contentsSized(const QWidget& window)
{
    const QBackingStore* contents = window.backingStore();
    return contents && !contents->size().isEmpty();
}

} // namespace

bool windowHasRoomToDraw(const QWidget& widget)
{
    QBackingStore* contents = widget.window()->backingStore();
    // Sized just before the window is drawn; until then there is nothing to find wanting.
    if (!contents || contents->size().isEmpty())
        return true;
    const QPaintDevice* device = contents->paintDevice();
    return device && device->paintEngine();
}

DrawWhereThereIsRoom::DrawWhereThereIsRoom(QObject* parent) : QObject(parent)
{
    retry_.setInterval(secondsBetweenTries * 1000);
    connect(&retry_, &QTimer::timeout, this, &DrawWhereThereIsRoom::seekRoomAgain);
    QApplication::instance()->installEventFilter(this);
}

std::vector<QWidget*> DrawWhereThereIsRoom::windowsWaitingForRoom() const
{
    std::vector<QWidget*> windows;
    for (const Waiting& waiting : waiting_)
        if (waiting.window)
            windows.push_back(waiting.window);
    return windows;
}

DrawWhereThereIsRoom::Waiting* DrawWhereThereIsRoom::waitingOf(const QWidget* window)
{
    const auto waiting = std::find_if(waiting_.begin(), waiting_.end(),
                                      [window](const Waiting& entry) { return entry.window == window; });
    return waiting == waiting_.end() ? nullptr : &*waiting;
}

bool DrawWhereThereIsRoom::eventFilter(QObject* watched, QEvent* event)
{
    // What would have a window that gives way seek its room again.
    if ((event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose) && givesWay(watched))
        return true;
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Resized, a window seeks its contents anew.
    if (event->type() == QEvent::Resize && widget->isWindow()) {
        if (Waiting* waiting = waitingOf(widget))
            waiting->seeking = true;
        return false;
    }
    // Given another title while it waits, as when the name of its document changes, it still says why it is
    // blank.
    if (event->type() == QEvent::WindowTitleChange && widget->isWindow()) {
        Waiting* waiting = waitingOf(widget);
        if (waiting && widget->windowTitle() != waiting->marked)
            markTitle(*waiting);
        return false;
    }
    if (event->type() != QEvent::Paint)
        return false;
    QWidget* window = widget->window();
    // While the run starts up, a clip that finds no room ends it with its words, as any allocation does then.
    const std::size_t clipRoom =
        startUpLasts()
            ? 0
            : roomToClipTo(static_cast<const QPaintEvent*>(event)->region(), widget->devicePixelRatioF());
    // A frame is drawn whole or not at all, but for a paint whose clip takes more than those before it in the
    // frame found room for: the painter gives back the clip of one paint as it takes that of the next.
    const auto drawn = std::find_if(drawnThisFrame_.begin(), drawnThisFrame_.end(),
                                    [window](const Drawn& entry) { return entry.window == window; });
    if (drawn != drawnThisFrame_.end()) {
        if (!drawn->checked || clipRoom <= drawn->clipRoom || roomToPaintGivingBack(clipRoom)) {
            drawn->clipRoom = std::max(drawn->clipRoom, clipRoom);
            return false;
        }
        // Held back, and the rest of the frame with it.
        drawnThisFrame_.erase(drawn);
        holdBack(window);
        return true;
    }
    Waiting* waiting = waitingOf(window);
    // Until it seeks its room again, so that it does not come and go with every frame.
    if (waiting && !waiting->seeking)
        return true;
    const bool checked = drawnOnce_;
    if (windowHasRoomToDraw(*widget) && (!checked || roomToPaintGivingBack(clipRoom))) {
        if (contentsSized(*window))
            drawnOnce_ = true;
        if (waiting)
            drawnAgain(window);
        if (drawnThisFrame_.empty())
            QTimer::singleShot(0, this, [this] { drawnThisFrame_.clear(); });
        drawnThisFrame_.push_back({window, checked, clipRoom});
        return false;
    }
    if (!drawnOnce_)
        endForLackOfMemory("out of memory: there was no room to draw the window");
    holdBack(window);
    return true;
}

void DrawWhereThereIsRoom::holdBack(QWidget* window)
{
    // Contents that found no room may find it there when sought again.
    giveBackKeptPictures();
    if (Waiting* known = waitingOf(window)) {
        known->seeking = false;
        return;
    }
    // Short of memory, the log may find no room for the line; the window waits all the same.
    try {
        appLog() << "There was no room to draw the window \"" << window->windowTitle()
                 << "\"; it is drawn once there is room";
    } catch (const std::bad_alloc&) {
    }
    Waiting waiting;
    waiting.window = window;
    waiting_.push_back(waiting);
    if (window == QApplication::activeModalWidget())
        giveWayTo(window);
    markTitle(waiting_.back());
    retry_.start();
    // At once, in the room of the pictures given back; then every little while.
    QTimer::singleShot(0, this, &DrawWhereThereIsRoom::seekRoomAgain);
}

void DrawWhereThereIsRoom::giveWayTo(QWidget* window)
{
    inFront_ = window;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || !contentsSized(*other) || givesWay(other))
            continue;
        givingWay_.emplace_back(other);
        other->backingStore()->resize(QSize(1, 1));
    }
}

bool DrawWhereThereIsRoom::givesWay(const QObject* watched) const
{
    for (const QPointer<QWidget>& window : givingWay_)
        if (window && (watched == window || watched == window->windowHandle()))
            return true;
    return false;
}

void DrawWhereThereIsRoom::stopGivingWay()
{
    inFront_ = nullptr;
    for (const QPointer<QWidget>& window : std::exchange(givingWay_, {})) {
        if (!window)
            continue;
        window->update();
        // The drawing it was asked for meanwhile was held back, and the toolkit asks for none again until
        // that one has been done.
        QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
}

void DrawWhereThereIsRoom::markTitle(Waiting& waiting)
{
    // In the title, which the desktop draws: a new window to say so would need room of its own, and the
    // toolkit does not survive making one where there is none.
    try {
        waiting.title = waiting.window->windowTitle();
        waiting.marked = QCoreApplication::translate("DrawWhereThereIsRoom",
                                                     "%1 - not enough memory to draw: nothing is lost, it is "
                                                     "drawn once there is room")
                             .arg(waiting.title);
        waiting.window->setWindowTitle(waiting.marked);
    } catch (const std::bad_alloc&) {
    }
}

void DrawWhereThereIsRoom::unmarkTitle(const Waiting& waiting)
{
    // Unless the window has been given another title meanwhile.
    if (waiting.window && waiting.window->windowTitle() == waiting.marked)
        waiting.window->setWindowTitle(waiting.title);
}

void DrawWhereThereIsRoom::drawnAgain(QWidget* window)
{
    const auto waiting = std::find_if(waiting_.begin(), waiting_.end(),
                                      [window](const Waiting& entry) { return entry.window == window; });
    if (waiting == waiting_.end())
        return;
    // What the title says no longer holds; no longer waiting, its title is not marked again.
    const Waiting drawn = *waiting;
    waiting_.erase(waiting);
    unmarkTitle(drawn);
    try {
        appLog() << "The window \"" << window->windowTitle() << "\" found room to be drawn again";
    } catch (const std::bad_alloc&) {
    }
    // Those that gave way to it seek their room again, after it.
    if (window == inFront_)
        stopGivingWay();
    if (waiting_.empty() && givingWay_.empty())
        retry_.stop();
}

void DrawWhereThereIsRoom::seekRoomAgain()
{
    std::vector<Waiting> gone;
    std::erase_if(waiting_, [&gone](const Waiting& waiting) {
        const bool hidden = !waiting.window || !waiting.window->isVisible();
        if (hidden)
            gone.push_back(waiting);
        return hidden;
    });
    for (const Waiting& waiting : gone)
        unmarkTitle(waiting);
    // Gone without being drawn, as a dialog that is cancelled.
    if (!givingWay_.empty() && (!inFront_ || !inFront_->isVisible()))
        stopGivingWay();
    if (waiting_.empty() && givingWay_.empty()) {
        retry_.stop();
        return;
    }
    for (Waiting& waiting : waiting_) {
        QWidget* window = waiting.window;
        QBackingStore* contents = window->backingStore();
        // One that gives way waits for the window in front.
        if (!contents || givesWay(window))
            continue;
        waiting.seeking = true;
        // Contents of the window's own size are not sought again; once they differ from it, the next
        // drawing seeks them anew.
        contents->resize(QSize(1, 1));
        window->update();
    }
}
