#pragma once

#include "widgets/extras/CutoutChoiceDialog.h"

#include <QDialog>

/// Asks what is to become of an image that has just been opened.
class CutoutChoice : public QDialog, private Ui::CutoutChoiceDialog {
    Q_OBJECT

public:
    enum Choice { MakeCutout = 0, PlaceImage = 1, UseAsBackground = 2, NoChoice = 3 };

    CutoutChoice(QWidget* parent, const QPixmap& image);

    /// The user's standing answer, or else the dialog's. `NoChoice` when it is cancelled or open already.
    static Choice ask(const QPixmap& image, const QString& fileName);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Choice selection() const;
};
