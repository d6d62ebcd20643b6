/*
 * Lays out a coloured band in which the title takes the spare width and the close button keeps its
 * own size at the end.
 */
#include "widgets/TitleWidget.h"

#include <QHBoxLayout>
#include <QStyle>

namespace {

constexpr int margin = 2;
constexpr QColor bandColour(118, 180, 255);

void setColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour)
{
    // Changes one role in a copy, so the widget's other colours stay as they were.
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
}

} // namespace

TitleWidget::TitleWidget(const QString& title, QWidget* parent)
    : QWidget(parent), label_(new QLabel(title, this)), closeButton_(new TitleButton(this))
{
    label_->setAlignment(Qt::AlignCenter);
    closeButton_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(label_, 1);
    layout->addWidget(closeButton_, 0, Qt::AlignVCenter);

    setColour(*this, QPalette::Window, bandColour);
    setColour(*label_, QPalette::WindowText, palette().color(QPalette::HighlightedText));
    // A child widget does not paint its Window colour by itself; without this the band would stay
    // invisible.
    setAutoFillBackground(true);
    hide();
}
