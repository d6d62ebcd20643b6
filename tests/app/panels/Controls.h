#pragma once

// Finds a panel's controls the way a user does: by what they say.

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <stdexcept>

namespace controls {

/// The first child whose `property` starts with `text`.
template <typename Control>
Control& find(const QWidget& parent, const char* property, const QString& text)
{
    for (Control* control : parent.findChildren<Control*>()) {
        if (control->property(property).toString().startsWith(text))
            return *control;
    }
    throw std::runtime_error("No control says " + text.toStdString());
}

template <typename Control>
Control& first(const QWidget& parent)
{
    return find<Control>(parent, "objectName", {});
}

inline QGroupBox& group(const QWidget& parent, const QString& title)
{
    return find<QGroupBox>(parent, "title", title);
}

inline QAbstractButton& button(const QWidget& parent, const QString& text)
{
    return find<QAbstractButton>(parent, "text", text);
}

inline QString label(const QWidget& parent, const QString& start)
{
    return find<QLabel>(parent, "text", start).text();
}

inline QSlider& sliderIn(const QWidget& parent, const QString& groupTitle)
{
    return first<QSlider>(group(parent, groupTitle));
}

/// Works the check box in a group's title.
inline void toggle(QGroupBox& box)
{
    QTest::keyClick(&box, Qt::Key_Space);
}

} // namespace controls
