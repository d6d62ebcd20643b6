#pragma once

#include "widgets/PersistentWidget.h"

#include <QSpinBox>
#include <QWidget>

#include <map>

class QFrame;
class QGridLayout;
class QLabel;
class QSlider;

/// A grid of named integer parameters, each a label with a slider and a spin box that keep in step.
/// Given a name that it does not know, every operation changes nothing and answers false, null, -1 or an
/// empty text.
class ParameterStack : public QWidget {
    Q_OBJECT

public:
    enum LayoutFlag {
        SpinBoxHidden = 0x1,
        NoSlider = 0x2,
        SliderAbove = 0x4,
        SliderBeside = 0x8,
        SliderBelow = 0x10,
        NoSeparators = 0x20,
        PlainSeparators = 0x40,
        RaisedSeparators = 0x80,
        SunkenSeparators = 0x100,
    };
    Q_DECLARE_FLAGS(LayoutFlags, LayoutFlag)

    using SpinBox = PersistentWidget<QSpinBox, int>;

    /// Horizontal puts the parameters side by side, vertical one under another.
    ParameterStack(Qt::Orientation orientation, LayoutFlags flags, QWidget* parent = nullptr);

    /// Adds a parameter that starts from its stored value, else from the default. False if the name is taken.
    bool addSpinBox(const QString& name, const QString& label, int min, int max, int defaultValue,
                    const QString& suffix, bool persistent);

    /// Calls `slot` with every new value of the parameter.
    template <typename Receiver, typename Slot>
    bool connectParameter(const QString& name, const Receiver* receiver, Slot slot)
    {
        const SpinBox* box = spinBox(name);
        return box && connect(box, &QSpinBox::valueChanged, receiver, slot);
    }

    /// Sets the parameter whenever `signal` brings a value.
    template <typename Sender, typename Signal>
    bool driveParameter(const QString& name, const Sender* sender, Signal signal)
    {
        const SpinBox* box = spinBox(name);
        return box && connect(sender, signal, box, &QSpinBox::setValue);
    }

    bool intValue(const QString& name, int& out) const;
    bool setIntValue(const QString& name, int value);

    bool setToolTips(const QString& name, const QString& toolTip, const QString& whatsThis);
    QString toolTip(const QString& name) const;
    QString whatsThis(const QString& name) const;
    bool setEnabled(const QString& name, bool enabled);

    /// Shows or hides the parameter together with the separator in front of it.
    bool setVisible(const QString& name, bool visible);

    /// Takes the parameter out of the grid. It keeps its name and value.
    bool remove(const QString& name);

    void setPersistent(bool persistent);
    bool setPersistent(const QString& name, bool persistent);

    SpinBox* spinBox(const QString& name) const;

    /// The spin box's index among the grid's items.
    int indexOf(const QString& name) const;

    using QWidget::setEnabled;
    using QWidget::setVisible;
    using QWidget::toolTip;
    using QWidget::whatsThis;

    /// The group of the parameters' settings keys. Assign it before the first `addSpinBox`.
    QString settingsGroup;

private:
    struct Parameter {
        QFrame* separator = nullptr; ///< In front of the parameter; the first has none.
        QLabel* label = nullptr;
        QSlider* slider = nullptr; ///< Null when the flags give it no place.
        SpinBox* spinBox = nullptr;

        QList<QWidget*> controls() const;
        QList<QWidget*> controlsAndSeparator() const;
    };

    const Parameter* find(const QString& name) const;
    QFrame* placeSeparator();
    void placeControls(const Parameter& parameter);
    void placeSlider(QSlider* slider, int column, int columnSpan);

    Qt::Orientation orientation_;
    LayoutFlags flags_;
    QGridLayout* grid_;
    int row_ = 0;
    int column_ = 0;
    std::map<QString, Parameter> parameters_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ParameterStack::LayoutFlags)
