#pragma once

#include <QFrame>

class QLabel;

/// When `watched` is a scroll bar that `event` shows or hides, has `target`'s style sheet keep a margin on
/// that side which clears it.
void reserveScrollBarMargin(QWidget* target, QObject* watched, QEvent* event);

/// A one-line tip with a close button, inside another widget. While its owner wants it, it comes back
/// whenever that widget is focused, entered, shown or hidden. It keeps clear of the scroll bars that it is
/// installed on as an event filter.
class MiniViewTip : public QFrame {
    Q_OBJECT

public:
    /// `setShouldShow` is told false when the user closes the tip. Either function may be null.
    MiniViewTip(bool (*shouldShow)(), void (*setShouldShow)(bool), QWidget* parent);

    bool isToBeShown() const { return shouldShow_ && shouldShow_(); }
    void setText(const QString& text);
    QString text() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    void showIfWanted();
    void stopShowingTip();

    QLabel* label_;
    bool (*shouldShow_)();
    void (*setShouldShow_)(bool);
};
