#pragma once

#include <QWidget>

class QSplitter;
class QVBoxLayout;
class WkSubWindow;

/// The column of docked panels: the second pane of the main window's splitter. It shows only while a panel in
/// it does.
class FakeDock : public QWidget {
    Q_OBJECT

public:
    /// Becomes the splitter's next pane, so create it after the image view.
    explicit FakeDock(QSplitter* splitter);

    QSize sizeHint() const override { return minimumSizeHint(); }

    /// Panels stack from the top in the order of docking. These two are for `WkSubWindow::setFloating`.
    void addPanel(WkSubWindow* panel);
    void removePanel(WkSubWindow* panel);

public slots:
    /// Shows or hides the column, and widens it by what its widest visible panel lacks. Never narrows it.
    void childVisibilityChanged();

private:
    void widenBy(int extra);

    QVBoxLayout* layout_;
    QSplitter* splitter_;
};
