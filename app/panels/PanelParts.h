#pragma once

// The pieces that the option panels have in common.

#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QSlider;
class QWidget;

QString edgeFindingTitle();
QString edgeBlendingTitle();

/// "Caption:    value".
QString captionWithValue(const QString& caption, const QString& value);

void setHelp(QWidget* widget, const QString& toolTip, const QString& whatsThis);

/// Makes the slider horizontal and gives it its range.
void setUpSlider(QSlider* slider, int minimum, int maximum);

/// The slider between two captions, without margins.
QHBoxLayout* newSliderRow(const QString& low, QSlider* slider, const QString& high);

/// Gives a group box its layout, with margins so narrow that all the docked panels fit on a small screen.
void setGroupLayout(QWidget* group, QBoxLayout* layout);
