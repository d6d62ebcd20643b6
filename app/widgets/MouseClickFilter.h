#pragma once

#include <QMouseEvent>
#include <QTimer>

#include <memory>

/// An event filter that tells a single click from the first click of a double click, by holding each release
/// back for the double-click interval. The watched widget still gets every event.
class MouseClickFilter : public QTimer {
    Q_OBJECT

public:
    explicit MouseClickFilter(QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    /// The event is valid only during the emission.
    void singleClick(const QMouseEvent* event);
    void doubleClick(const QMouseEvent* event);

private:
    void singleClickTimeout();

    std::unique_ptr<QMouseEvent> pendingRelease_;
};
