#pragma once

#include <QWidget>

class QHBoxLayout;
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

/// Gives an options page its layout: one row without margins.
QHBoxLayout* newOptionsRow(QWidget* page);

/// An options page that shows `content` at its natural width.
QWidget* newLeftAlignedPage(QWidget* content);

/// The settings group of the options of one tool, or of one family of tools.
QString toolSettingsGroup(const QString& owner);
