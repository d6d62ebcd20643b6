#pragma once

#include "widgets/PersistentWidget.h"

#include <QPointer>

#include <vector>

/// Makes a panel's controls that are stored only under the "PersistOptions" preference.
///
/// The preference counts as it stands when this object is destroyed. As a member of the panel, it goes just
/// before the controls do.
class OptionPersistence {
public:
    /// With `wanted` false, the controls read the settings store but never write it.
    explicit OptionPersistence(bool wanted) : wanted_(wanted) {}
    ~OptionPersistence();
    Q_DISABLE_COPY_MOVE(OptionPersistence)

    bool isOn() const;

    /// The control has no parent yet.
    template <typename W, typename T>
    W* newControl(const QString& group, const QString& name, const T& defaultValue)
    {
        auto* control = new PersistentWidget<W, T>(nullptr, group, name, defaultValue, isOn());
        flags_.push_back({control, &control->persistent});
        return control;
    }

private:
    struct Flag {
        QPointer<QWidget> control;
        bool* persistent;
    };

    bool wanted_;
    std::vector<Flag> flags_;
};
