#pragma once

#include <QSignalBlocker>

/// Gives a slider or a spin box a value without its telling anyone.
template <typename Control, typename Value>
void setQuietly(Control* control, Value value)
{
    const QSignalBlocker quiet(control);
    control->setValue(value);
}
