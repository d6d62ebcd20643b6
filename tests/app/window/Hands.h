#pragma once

#include <QKeyCombination>
#include <QPointer>
#include <QWidget>

/// A mouse and a keyboard. Their events enter where the window system's do, so grabs, focus, shortcuts,
/// pop-ups and disabled or blocked windows all have their say. Points are in the given widget.
class Hands {
public:
    bool isButtonDown() const { return button_ != Qt::NoButton; }

    /// Lets go of a button that is still down first, and activates the widget's window.
    void press(QWidget& widget, QPoint point, Qt::MouseButton button = Qt::LeftButton);
    void moveTo(QWidget& widget, QPoint point);
    /// Does nothing when no button is down.
    void release();
    void click(QWidget& widget, QPoint point, Qt::MouseButton button = Qt::LeftButton);
    void doubleClick(QWidget& widget, QPoint point);
    void turnWheel(QWidget& widget, QPoint point, int notches);

    /// These go to whatever has the keyboard.
    void type(QKeyCombination key);
    /// Presses the key and keeps it down, after letting go of the one held before. `Key_unknown` holds none.
    void hold(Qt::Key key);

private:
    void aimAt(QWidget& widget, QPoint point);
    QWindow* windowUnderPointer() const;
    Qt::KeyboardModifiers modifiers() const;

    QPointer<QWidget> window_;
    QPoint position_;
    Qt::MouseButton button_ = Qt::NoButton;
    Qt::Key heldKey_ = Qt::Key_unknown;
};
