#pragma once

#include <QDialog>

class QCheckBox;

/// Edits the preferences store. Colours change at once, so that the canvas previews them;
/// OK commits everything and Cancel takes it back.
class WorkspaceSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit WorkspaceSettingsDialog(QWidget* parent);

    void done(int result) override;

private:
    QWidget* createColourGroup();
    QWidget* createOptionGroup();

    QCheckBox* persistOptions_;
    QCheckBox* tabletPressure_;
};
