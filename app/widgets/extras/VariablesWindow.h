#pragma once

#include "widgets/WkSubWindow.h"

#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class VarLineEdit;

/// A table of the engine's tuning variables. "Analyze" sends them all and finds the image's edges anew.
/// The table is built when the panel is first shown with a session open, and then kept.
class VariablesWindow : public WkSubWindow {
    Q_OBJECT

public:
    VariablesWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut);
    ~VariablesWindow() override;

    bool appliesDefaultGeometry() const override { return true; }

    /// Sends the row's value to the engine, unless its text is no number.
    void submitVariable(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct VariableRow {
        QString name;
        VarLineEdit* edit;
        QLabel* marker;
        QLabel* valueText;
    };

    void buildTable();
    void addRow(QGridLayout& grid, const QString& name);
    bool postponeWhileEngineWorks();
    void catchUpSlot();

    /// An empty name stands for all.
    void variableChangedSlot(const QString& name);
    void variableEditedSlot(int index);
    void analyseSlot();

    std::vector<VariableRow> rows_;
    QPushButton* analyseButton_ = nullptr;
};
