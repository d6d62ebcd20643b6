#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class WkTool;

/// The strip that shows the current tool's icon and its options. See `WkTool::toolOptions`.
class ToolOptions : public QWidget {
    Q_OBJECT

public:
    explicit ToolOptions(QWidget* parent = nullptr);

    /// Shows the tool's icon, options page and tip. A page that several tools share is added only once.
    void showToolOptions(WkTool* tool);

private:
    QLabel* iconLabel_;
    QStackedWidget* pages_;
};

/// The one page that all tools without options share.
QWidget* emptyOptionsWidget();
