/*
 * Declares the form as a base class: `CanvasSettings` inherits it privately and uses the protected
 * pointers as its own members, which hides the widgets from its users.
 */
#pragma once

#include <QCoreApplication>

class PreviewWidget;
class QDialog;
class QLabel;
class QLayout;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace Ui {

/// The form of `CanvasSettings`.
class CanvasSettingsDialog {
    // This class is no `QObject`, so its `tr` comes from here, with the class name as translation
    // context.
    Q_DECLARE_TR_FUNCTIONS(CanvasSettingsDialog)

protected:
    void setupUi(QDialog* dialog);

    // Null until `setupUi` has run. Qt's parents own the widgets, so nothing here deletes them.
    PreviewWidget* previewWidget = nullptr;
    QPushButton* rotateLeftButton = nullptr;
    QPushButton* rotateRightButton = nullptr;
    QPlainTextEdit* webEmailDesc = nullptr;
    QLabel* photoQualityLabel = nullptr;
    QPushButton* setImagePushButton = nullptr;
    QPushButton* clearImagePushButton = nullptr;
    QPushButton* setColourPushButton = nullptr;
    QSlider* megapixelsSlider = nullptr;
    QLabel* megapixelsLabel = nullptr;
    QSpinBox* widthSpinBox = nullptr;
    QSpinBox* heightSpinBox = nullptr;

private:
    QLayout* createPreview();
    QLayout* createRotateButtons();
    QWidget* createReadOuts();
    QWidget* createBackgroundGroup();
    QWidget* createSizeGroup();
};

} // namespace Ui
