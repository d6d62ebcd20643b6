/*
 * Brings a tip back inside its parent widget and keeps it clear of scroll bars. As an event
 * filter, the tip asks shouldShow_ again at focus, enter, show and hide events of what it watches.
 * When a scroll bar is shown or hidden, it also rewrites a margin in its own style sheet. Closing
 * the tip hides it and reports false to the owner's setter.
 */
#include "widgets/extras/MiniViewTip.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>

namespace {

constexpr int MarginWithoutScrollBar = 2;
constexpr QSize CloseIconSize(16, 16);

// Replaces the property where the sheet has it and appends it otherwise, so repeated calls don't
// lengthen the sheet: with 17, "color:red;margin-right:2;" becomes "color:red;margin-right:17;".
// The property includes its colon and goes into the pattern unescaped, so it must hold no special
// characters.
void setStyleProperty(QWidget& widget, const QString& property, int value)
{
    const QString declaration = QString("%1%2;").arg(property).arg(value);
    const QRegularExpression existing(property + "[^;]*;?");
    QString sheet = widget.styleSheet();
    widget.setStyleSheet(sheet.contains(existing) ? sheet.replace(existing, declaration)
                                                  : sheet + declaration);
}

} // namespace

void reserveScrollBarMargin(QWidget* target, QObject* watched, QEvent* event)
{
    const auto* bar = qobject_cast<QScrollBar*>(watched);
    if (!bar || (event->type() != QEvent::Show && event->type() != QEvent::Hide))
        return;
    const bool vertical = bar->orientation() == Qt::Vertical;
    const int thickness = vertical ? bar->width() : bar->height();
    // A vertical bar 15 pixels wide gives margin-right:15 when shown and margin-right:2 when
    // hidden.
    setStyleProperty(*target, vertical ? "margin-right:" : "margin-bottom:",
                     bar->isVisible() ? thickness : MarginWithoutScrollBar);
}

MiniViewTip::MiniViewTip(bool (*shouldShow)(), void (*setShouldShow)(bool), QWidget* parent)
    : QFrame(parent), label_(new QLabel(this)), shouldShow_(shouldShow), setShouldShow_(setShouldShow)
{
    auto* closeButton = new QToolButton(this);
    closeButton->setIcon(QIcon(":/images/fun/icons48pix/cancel.png"));
    closeButton->setIconSize(CloseIconSize);
    connect(closeButton, &QToolButton::clicked, this, &MiniViewTip::stopShowingTip);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label_);
    layout->addStretch();
    layout->addWidget(closeButton);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    if (parent)
        parent->installEventFilter(this);
    showIfWanted();
}

void MiniViewTip::setText(const QString& text)
{
    label_->setText(text);
}

QString MiniViewTip::text() const
{
    return label_->text();
}

bool MiniViewTip::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched &&
        (type == QEvent::FocusIn || type == QEvent::Enter || type == QEvent::Show || type == QEvent::Hide)) {
        reserveScrollBarMargin(this, watched, event);
        showIfWanted();
    }
    // The events are only observed, and the watched object still gets them.
    return false;
}

void MiniViewTip::enterEvent(QEnterEvent* event)
{
    // Without a cursor of its own the tip would show its parent's, such as the beam of a text
    // field.
    setCursor(Qt::ArrowCursor);
    QFrame::enterEvent(event);
}

void MiniViewTip::dragEnterEvent(QDragEnterEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QFrame::dragEnterEvent(event);
}

void MiniViewTip::showIfWanted()
{
    if (isToBeShown())
        show();
}

void MiniViewTip::stopShowingTip()
{
    hide();
    // Without a setter nothing is recorded, and the next watched event brings the tip back if
    // shouldShow_ still says yes.
    if (setShouldShow_)
        setShouldShow_(false);
}
