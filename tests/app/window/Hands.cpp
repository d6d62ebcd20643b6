/*
 * Turns calls for mouse and keyboard into events sent to a window, so that the toolkit picks the
 * receiving widget. Mouse calls first store the window and the point in its coordinates, and
 * `release` reuses that place. The button and the held key are remembered between calls, so later
 * mouse events carry the right modifiers. An event may destroy the widget it was meant for, hence
 * the guarded pointers that are checked again between steps.
 */
#include "app/window/Hands.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <utility>

namespace {

void sendKey(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // An open pop-up gets the keys ahead of the focus window. With neither, the key is dropped.
    const QWidget* popup = QApplication::activePopupWidget();
    QWindow* window = popup ? popup->windowHandle() : QGuiApplication::focusWindow();
    // Only printable keys carry text. The code of a letter key is its capital, so Key_A is lowered
    // to "a".
    const bool isText = key <= Qt::Key_AsciiTilde && !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    if (window)
        qt_handleKeyEvent(window, type, key, modifiers, isText ? QString(QChar(key)).toLower() : QString());
}

} // namespace

void Hands::aimAt(QWidget& widget, QPoint point)
{
    window_ = widget.window();
    position_ = widget.mapTo(window_.data(), point);
}

QWindow* Hands::windowUnderPointer() const
{
    // Null once the window is destroyed, and also while it has no native window yet.
    return window_ ? window_->windowHandle() : nullptr;
}

Qt::KeyboardModifiers Hands::modifiers() const
{
    switch (heldKey_) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    default:
        return Qt::NoModifier;
    }
}

void Hands::press(QWidget& widget, QPoint point, Qt::MouseButton button)
{
    // Taken before the release, whose handlers may hide or destroy the widget.
    const QPointer<QWidget> target = &widget;
    release();
    if (!target || !target->isVisible())
        return;
    // While a pop-up is open, the active window is left as it is.
    if (widget.window() != QApplication::activeWindow() && !QApplication::activePopupWidget()) {
        widget.activateWindow();
        QCoreApplication::processEvents();
    }
    if (target)
        moveTo(widget, point);
    if (QWindow* window = target ? windowUnderPointer() : nullptr) {
        // Noted before the event goes out, so code that runs during the press already finds the
        // button down.
        button_ = button;
        QTest::mousePress(window, button, modifiers(), position_);
    }
}

void Hands::moveTo(QWidget& widget, QPoint point)
{
    aimAt(widget, point);
    if (QWindow* window = windowUnderPointer())
        QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, modifiers(), position_);
}

void Hands::release()
{
    if (!isButtonDown())
        return;
    // The toolkit has to hear of it even when the window that was pressed has gone.
    QWindow* window = windowUnderPointer();
    // Never shown; it only gives the release a window to name. The exchange clears the button
    // before the event is sent, so a nested call sends no second release.
    QWindow elsewhere;
    QTest::mouseRelease(window ? window : &elsewhere, std::exchange(button_, Qt::NoButton), modifiers(),
                        position_);
}

void Hands::click(QWidget& widget, QPoint point, Qt::MouseButton button)
{
    press(widget, point, button);
    release();
}

void Hands::doubleClick(QWidget& widget, QPoint point)
{
    const QPointer<QWidget> target = &widget;
    click(widget, point);
    // QTest has put its clock forward, so that clicks never pair up.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    // The first click may have closed the widget.
    if (target)
        click(widget, point);
}

void Hands::turnWheel(QWidget& widget, QPoint point, int notches)
{
    aimAt(widget, point);
    // A notch is 120 units, so 2 notches give a vertical delta of 240.
    QWheelEvent event(position_, widget.mapToGlobal(point), {},
                      {0, notches * QWheelEvent::DefaultDeltasPerStep}, button_, modifiers(),
                      Qt::NoScrollPhase, false);
    // Marks the event as coming from the window system, which notify alone would not do.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(windowUnderPointer(), &event);
}

void Hands::type(QKeyCombination key)
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        sendKey(type, key.key(), key.keyboardModifiers());
    QCoreApplication::processEvents();
}

void Hands::hold(Qt::Key key)
{
    // The new key is stored first, so its press below already carries its own modifier: holding
    // Key_Shift sends ShiftModifier. The old key's release carries none.
    if (const Qt::Key old = std::exchange(heldKey_, key); old != Qt::Key_unknown)
        sendKey(QEvent::KeyRelease, old, Qt::NoModifier);
    if (key != Qt::Key_unknown)
        sendKey(QEvent::KeyPress, key, modifiers());
}
