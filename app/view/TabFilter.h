#pragma once

#include <QObject>

/// Keeps Tab and Shift+Tab from moving the focus, and reports them instead.
class TabFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Has the widget's Tab presses go to the `ViewHost`, which hides and shows the panels.
    static void installOn(QWidget* widget);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void tabPressed(bool backwards);
};
