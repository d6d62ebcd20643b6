#pragma once

#include "support/StoreSetting.h"

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <type_traits>

/// An input widget that remembers its value between runs: it reads its key when constructed and, if
/// `persistent`, writes it when destroyed. `T` is int for sliders and spin boxes, bool for buttons and
/// QString for combo boxes.
///
/// So that the stored value survives, a slider or spin box starts with that value as its whole range, and a
/// combo box with it as its only item. The owner sets the real range or items straight afterwards.
template <typename W, typename T>
class PersistentWidget : public W {
public:
    /// The key, which is also the object name, is "group/name" without blanks and hyphens.
    PersistentWidget(QWidget* parent, const QString& group, const QString& name, const T& defaultValue,
                     bool persist)
        : W(parent), persistent(persist), key_(QString(group + '/' + name).remove(' ').remove('-'))
    {
        apply(settings_.value(key_, defaultValue).template value<T>());
        this->setObjectName(key_);
    }

    ~PersistentWidget() override
    {
        if (persistent)
            storeSetting(settings_, key_, current());
    }

    const QString& key() const { return key_; }

    bool persistent;

private:
    void apply(const T& stored)
    {
        if constexpr (std::is_same_v<T, bool>) {
            this->setChecked(stored);
        } else if constexpr (std::is_same_v<T, int>) {
            this->setRange(stored, stored);
            this->setValue(stored);
        } else {
            this->insertItem(0, stored);
            this->setCurrentIndex(0);
        }
    }

    T current() const
    {
        if constexpr (std::is_same_v<T, bool>)
            return this->isChecked();
        else if constexpr (std::is_same_v<T, int>)
            return this->value();
        else
            return this->currentText();
    }

    QSettings settings_;
    QString key_;
};
