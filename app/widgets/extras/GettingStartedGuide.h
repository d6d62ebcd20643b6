#pragma once

#include "widgets/extras/GettingStartedGuideDialog.h"

#include <QDialog>

/// Shows its owner's page of first steps, and lets the user say whether it is wanted at each start.
class GettingStartedGuide : public QDialog, private Ui::GettingStartedGuideDialog {
    Q_OBJECT

public:
    explicit GettingStartedGuide(QWidget* parent = nullptr);

    QString guideText() const;

public slots:
    /// The page gets a fixed size and no scroll bars.
    void setGuideText(const QString& html);

private:
    void setShowOnStartup(bool on);
};
