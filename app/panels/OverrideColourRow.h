#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class PipetteTool;
class QAction;
class QCheckBox;
class QGridLayout;
class WkColor;

/// The controls for one of a patch's override colours: a check box, a colour button and a pipette.
class OverrideColourRow : public QObject {
    Q_OBJECT

public:
    struct Texts {
        QString use;
        QString edit;
        QString pipetteName; ///< Untranslated.
        QString pick;
    };

    /// Puts the controls into that row of the grid, whose widget then owns them.
    OverrideColourRow(const Texts& texts, QGridLayout& grid, int row);
    ~OverrideColourRow() override;

    /// The colour is edited in place, and choosing one checks the box.
    void show(bool checked, WkColor& colour);
    bool isChecked() const;

signals:
    void toggled(bool checked);

private:
    void editColourSlot();
    void colourPickedSlot(const QColor& colour);
    void colourChosenSlot();

    QCheckBox* box_;
    QAction* editAction_;
    std::unique_ptr<PipetteTool> pipette_;
    QPointer<WkColor> colour_;
};
