#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;

/// The preferences of the cut-out choice and of the getting-started guide, and the dialog that shows them.
/// A change in the dialog is stored at once.
class QvbPreferences : public QDialog {
    Q_OBJECT

public:
    /// Made on first use, hidden, as a child of the main window.
    static QvbPreferences* instance();

    /// Whether the user wants to be asked what to do with each image that is opened.
    static bool askOnImageLoad();
    /// Whether the standing answer is to make a cut-out, rather than to place the whole image.
    static bool onImageLoadIsFirstChoice();
    static void setOnImageLoad(bool firstChoice);

    static bool showGettingStarted();
    static void setShowGettingStarted(bool on);

private:
    explicit QvbPreferences(QWidget* parent);

    QWidget* createImageLoadChoices();
    void refresh();

    QButtonGroup* imageLoadChoices_;
    QCheckBox* showGuide_;
};
