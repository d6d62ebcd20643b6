#pragma once

#include "widgets/ParameterStack.h"

/// The control for a forced edge's feather width.
class FeatherWidthRow : public ParameterStack {
    Q_OBJECT

public:
    static constexpr int DefaultWidth = 3;

    /// Every row starts from the stored width; only a `persistent` one stores its own.
    explicit FeatherWidthRow(bool persistent);

    int featherWidth() const;
    void setFeatherWidth(int width);

signals:
    void featherWidthChanged(int width);
};
