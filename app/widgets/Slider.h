#pragma once

#include <QWidget>

class QBoxLayout;
class QSlider;

/// A slider with an optional item at each end: nudge buttons, pictures or texts. The low end is left or at
/// the bottom.
class Slider : public QWidget {
    Q_OBJECT

public:
    explicit Slider(Qt::Orientation orientation, QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }

    /// Puts the pictures at the ends, on repeating nudge buttons or, without `buttons`, as mere decoration.
    void setNudgeButtons(const QPixmap& low, const QPixmap& high, bool buttons);
    void setEndLabels(const QString& low, const QString& high);
    void setToolTips(const QString& slider, const QString& low, const QString& high);

public slots:
    /// A nudge is left to whoever listens to its request signal. If nobody does, the slider moves by a single
    /// step.
    void nudgeUp();
    void nudgeDown();

signals:
    void requestNudgeUp();
    void requestNudgeDown();

private:
    QWidget* makeNudgeButton(const QPixmap& picture, void (Slider::*nudgeSlot)());
    void setEndItems(QWidget* low, QWidget* high);
    void nudge(void (Slider::*request)(), int steps);

    QSlider* slider_;
    QBoxLayout* layout_;
    QWidget* lowEnd_ = nullptr;
    QWidget* highEnd_ = nullptr;
};
