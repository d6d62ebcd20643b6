#pragma once

#include "panels/OptionPersistence.h"

#include <QObjectCleanupHandler>
#include <QPointer>
#include <QWidget>

#include <functional>

class EDOs;
class OvSourceImage;
class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QSlider;
class SegmentationStuff;
class WkRegion;

/// Edits the edge-finding options of the image or of a patch, and has them applied.
/// EdgeDetectionOptionsLayout.cpp builds the controls.
class EdgeDetectionOptions : public QWidget {
    Q_OBJECT

public:
    /// Starts on the image's options. The `persistent` widget is the image's own: it may keep its values
    /// between runs, and analyses every session that begins. Any other shows what it is given.
    ///
    /// With `applyAtOnce` there are no buttons, and the sliders analyse as they move. Without `framed` that
    /// is always so, and the creator places `widthWidget` and `sensitivityWidget`, which must not be deleted
    /// before this widget.
    EdgeDetectionOptions(bool persistent, bool applyAtOnce, bool framed);

    /// Null shows nothing.
    void setSegmentationStuff(SegmentationStuff* state);

    bool canShowVectorEdges() const;

    QWidget* widthWidget() const { return widthRow_; }
    /// Null when `framed`.
    QWidget* sensitivityWidget() const { return sensitivityRow_; }

public slots:
    void setEnablednessOfButtons();
    void applyValuesSlot();
    /// Keeps the edge width the same in image pixels, as far as its range allows.
    void resolutionChangedSlot(int oldDivisor, int newDivisor);
    void imageChangedSlot(const OvSourceImage* image);
    /// The image's options are disabled while a patch that has its own is active.
    void activeRegionChangedSlot(WkRegion* patch);
    void sessionHasBegunSlot();

private:
    struct Choice {
        int id;
        const char* name;
        QString toolTip;
    };

    void build(bool framed);
    QWidget* buildWidthRow(bool framed);
    QWidget* buildSensitivityRow(bool framed);
    void buildContrastBox();
    void buildTextureBox();
    QButtonGroup* addChoices(QGroupBox* box, const QString& settingsGroup,
                             std::initializer_list<Choice> choices, int defaultId);
    QLayout* buildButtonRow();
    QAbstractButton* newButton(const QString& text, const QString& toolTip, const QString& help,
                               void (EdgeDetectionOptions::*slot)());
    void buildAdvancedToggle();
    void showAdvanced(bool show);
    void showSensitivityTitle();

    /// Null while no state is shown.
    EDOs* shownValues() const;
    /// Has the user's change made to the shown values, if there are any.
    void editShownValues(const std::function<void(EDOs&)>& edit);
    void showValues();
    void takeValuesFromWidgets(SegmentationStuff* state);
    void sliderMoved();

    void sensitivityChangedSlot(int sensitivity);
    void widthChangedSlot(int width);
    void contrastChanged(int contrast);
    void textureFilterChanged(int texture);
    void revertValuesSlot();
    void setDefaultsSlot();
    void toggleAdvanced();

    bool persistent_;
    bool applyAtOnce_;
    bool showingValues_ = false; ///< The controls are being moved by the program, not by the user.
    QPointer<SegmentationStuff> state_;

    QObjectCleanupHandler unplacedRows_;
    OptionPersistence persistence_; ///< After `unplacedRows_`, so that it goes before any control does.

    QWidget* widthRow_ = nullptr;
    QSlider* widthSlider_ = nullptr;
    QGroupBox* sensitivityBox_ = nullptr; ///< Framed only.
    QWidget* sensitivityRow_ = nullptr;   ///< Unframed only, as is the label.
    QLabel* sensitivityLabel_ = nullptr;
    QSlider* sensitivitySlider_ = nullptr;
    QGroupBox* contrastBox_ = nullptr;
    QButtonGroup* contrastChoices_ = nullptr;
    QGroupBox* textureBox_ = nullptr;
    QButtonGroup* textureChoices_ = nullptr;

    // All null with `applyAtOnce_`.
    QAbstractButton* defaultsButton_ = nullptr;
    QAbstractButton* revertButton_ = nullptr;
    QAbstractButton* applyButton_ = nullptr;
    QAbstractButton* advancedToggle_ = nullptr;
};
