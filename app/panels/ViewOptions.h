#pragma once

#include "panels/OptionPersistence.h"

#include <QWidget>

class QAbstractSlider;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;

/// The strip at the right of the status bar: Show Object Edges, Mask Opacity and Workspace Resolution.
class ViewOptions : public QWidget {
    Q_OBJECT

public:
    /// With "PersistOptions", gives the model the stored resolution.
    explicit ViewOptions(QWidget* parent = nullptr);
    ~ViewOptions() override;

    /// Null while there is none.
    static ViewOptions* instance();

    /// 0 to 1; 0.5 while there is no panel.
    static double maskOpacity();

    QAbstractSlider* opacitySlider() const { return opacitySlider_; }
    QComboBox* resolutionBox() const { return resolutionBox_; }
    bool isShowVectorEdgesChecked() const;

    /// Appends to the right end.
    void addWidget(QWidget* widget);
    void setOpacityEnabled(bool enabled);

public slots:
    void syncResolutionSlot(int oldDivisor, int newDivisor);
    /// Emits nothing.
    void setShowVectorEdges(bool show);
    /// A disabled box is unchecked, and gets the user's choice back when it is enabled. Emits nothing.
    void setShowVectorEdgesEnabled(bool enable);

signals:
    /// The canvas needs repainting.
    void modified();
    /// The user has clicked the box.
    void showVectorEdges(bool show);
    void opacityChanged(int sliderValue);

private:
    void addShowEdgesBox();
    void addOpacityControls();
    void addResolutionControls();
    void fillResolutionBox();
    QString resolutionHelp(const QString& title) const;
    bool isShowEdgesBoxEnabled() const;

    void changeResolutionSlot();
    void updateMaskLabel(int value);

    OptionPersistence persistence_{true};
    QHBoxLayout* row_;
    QCheckBox* showEdgesBox_ = nullptr;
    QLabel* opacityLabel_ = nullptr;
    QAbstractSlider* opacitySlider_ = nullptr;
    QComboBox* resolutionBox_ = nullptr;
    bool showEdgesWhenEnabled_ = true;
};
