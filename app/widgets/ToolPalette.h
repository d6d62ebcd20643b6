#pragma once

#include <QDockWidget>

class QGridLayout;
class QMainWindow;
class QToolButton;
class QVBoxLayout;

/// The "Tools" panel: a grid of icon buttons, filled cell by cell, under an optional header.
class ToolPalette : public QDockWidget {
    Q_OBJECT

public:
    /// Docks on the left of `window`, or floats without one. The show action goes to `shortcutOwner`.
    ToolPalette(int columns, QMainWindow* window, QWidget* shortcutOwner, const QString& shortcut);

    /// Places `widget` at the next free cell, on a new row when it does not fit.
    void addWidget(QWidget* widget, int rowSpan = 1, int columnSpan = 1,
                   Qt::Alignment alignment = Qt::AlignCenter);
    void addButton(QToolButton* button, int rowSpan = 1, int columnSpan = 1,
                   Qt::Alignment alignment = Qt::AlignCenter);
    void addSeparator();

    // These three place nothing and return null when an action is missing.
    QToolButton* addToolButton(QAction* action, int rowSpan = 1, int columnSpan = 1,
                               Qt::Alignment alignment = Qt::AlignCenter);
    QToolButton* addToolButtonWithDoubleClick(QAction* action, QAction* doubleClickAction, int rowSpan = 1,
                                              int columnSpan = 1);
    /// One button for two or more actions. It stands for the one that was triggered last.
    QToolButton* addActionGroupButton(const QList<QAction*>& actions, int rowSpan = 1, int columnSpan = 1);

    /// A picture above the grid that opens `link`. `activePixmap` shows under the mouse.
    void setHeader(const QString& pixmap, const QString& activePixmap, const QString& toolTip,
                   const QString& link);

    /// Whether the user wants the palette, even while it is suppressed.
    bool isShown() const { return shown_; }
    /// Hides the palette for the Tab key, or brings it back if the user wants it.
    void setSuppressed(bool suppressed);

    /// Whether it floated before a full-screen mode forced it to.
    bool wasFloating() const { return wasFloating_; }
    void setWasFloating(bool floating) { wasFloating_ = floating; }

    // Where it is while it floats.
    bool hasStoredPosition() const { return storedPosition_ != NoPosition; }
    void setStoredPosition(const QPoint& position) { storedPosition_ = position; }
    void storePosition() { storedPosition_ = pos(); }
    void restorePosition();

    QByteArray saveState();
    void restoreState(const QByteArray& state);

protected:
    bool event(QEvent* event) override;

private:
    static constexpr QPoint NoPosition{-1, -1};

    void invokeHeaderLink();
    void slotTopLevelChanged(bool floating);

    QString headerLink_;
    int columns_;
    int column_ = 0;
    int row_ = 1;
    QSize cellSize_;
    QVBoxLayout* outerLayout_;
    QGridLayout* grid_;
    bool shown_ = true;
    bool wasFloating_ = false;
    QPoint storedPosition_ = NoPosition;
};
