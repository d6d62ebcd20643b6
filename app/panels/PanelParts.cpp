/*
 * Supplies shared titles, captions and layout helpers, so that the panels built from them look and
 * read alike.
 */
#include "panels/PanelParts.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QSlider>

namespace {

constexpr QMargins GroupMargins(5, 2, 5, 2);
constexpr int GroupSpacing = 3;

} // namespace

QString edgeFindingTitle()
{
    // The context and the "[ov3]" disambiguation are part of the lookup key, so changing either
    // loses the translation.
    return QCoreApplication::translate("OvApp", "Edge Finding", "[ov3]");
}

QString edgeBlendingTitle()
{
    return QCoreApplication::translate("OvApp", "Edge Blending", "[ov3]");
}

QString captionWithValue(const QString& caption, const QString& value)
{
    // Both markers are replaced in one pass, so a "%2" inside the caption itself is left alone.
    return QStringLiteral("%1:    %2").arg(caption, value);
}

void setHelp(QWidget* widget, const QString& toolTip, const QString& whatsThis)
{
    widget->setToolTip(toolTip);
    widget->setWhatsThis(whatsThis);
}

void setUpSlider(QSlider* slider, int minimum, int maximum)
{
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(minimum, maximum);
}

QHBoxLayout* newSliderRow(const QString& low, QSlider* slider, const QString& high)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins({});
    // The labels have no parent yet; the widget that receives the row's layout adopts them.
    row->addWidget(new QLabel(low));
    row->addWidget(slider);
    row->addWidget(new QLabel(high));
    return row;
}

void setGroupLayout(QWidget* group, QBoxLayout* layout)
{
    layout->setContentsMargins(GroupMargins);
    layout->setSpacing(GroupSpacing);
    group->setLayout(layout);
}
