/*
 * Paints the swatches as squares stepped along a diagonal and turns clicks into a change of colour
 * or of order. The order of `entries_` is the state that painting, hit testing and `brush` share.
 * The geometry is computed afresh from the widget's size at each use, so what is painted and what
 * is clicked agree without stored rectangles.
 */
#include "panels/BackgroundPicker.h"

#include "support/Geometry.h"
#include "support/HelpLinks.h"
#include "support/WkColor.h"
#include "widgets/MouseClickFilter.h"

#include <QAction>
#include <QIcon>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int PreferredStep = 16;
constexpr int Border = 2;
constexpr QSize SwapIconSize(10, 10);

/// The step at which that many squares fill the length.
int stepToFill(int length, int squares)
{
    // A square is two steps wide and the next starts one step on, so n squares span n + 1 steps:
    // two squares in 50 pixels give (50 - 2) / 3 = 16.
    return roundHalfUp(static_cast<double>(length - Border) / (squares + 1));
}

} // namespace

struct BackgroundPicker::BrushProps {
    BrushProps(const QColor& defaultColour, const QString& name, const QString& description,
               const QPixmap& pattern = {})
        : colour(defaultColour, "BackgroundPicker/" + name, description, true), texture(pattern)
    {}

    WkColor colour;
    QPixmap texture; ///< Null for a plain colour.
};

BackgroundPicker::BackgroundPicker(QWidget* parent) : QWidget(parent)
{
    entries_.push_back(
        std::make_unique<BrushProps>(Qt::blue, "Primary Background", tr("Primary Background")));
    entries_.push_back(std::make_unique<BrushProps>(Qt::gray, "Secondary Background",
                                                    tr("Secondary Background"),
                                                    QPixmap(":/images/background_checker.png")));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);

    auto* clicks = new MouseClickFilter(this);
    installEventFilter(clicks);
    connect(clicks, &MouseClickFilter::singleClick, this, &BackgroundPicker::singleClickEvent);
    connect(clicks, &MouseClickFilter::doubleClick, this, &BackgroundPicker::doubleClickEvent);

    setToolTip(tr("Select the background color"));
    setWhatsThis(
        tr("<p><b>Background Picker</b></p><p>Choose the color of the background for areas under the "
           "delete mask which will appear as background in the <b>Cut-out view</b> or in a "
           "<b>Preview Cut-out</b>.</p><p>Click the colored square to choose a color. Click the swap "
           "arrow to swap to the checkerboard.</p>") +
        learnMoreParagraph(HelpPage::Tools));
}

// Defaulted here because the entries can be deleted only where `BrushProps` is complete.
BackgroundPicker::~BackgroundPicker() = default;

QBrush BackgroundPicker::brush(int index) const
{
    // A negative index becomes a huge `size_t`, so `at` throws for it as for one past the end.
    const BrushProps& entry = *entries_.at(static_cast<size_t>(index));
    return entry.texture.isNull() ? QBrush(entry.colour.colour())
                                  : QBrush(entry.colour.colour(), entry.texture);
}

void BackgroundPicker::rotate()
{
    std::rotate(entries_.begin(), entries_.end() - 1, entries_.end());
    announceChange();
}

QSize BackgroundPicker::minimumSizeHint() const
{
    // Undoes `stepToFill`: two entries give 16 * 3 + 2 = 50, from which `step` gets 16 again.
    const int side = PreferredStep * (count() + 1) + Border;
    return {side, side};
}

int BackgroundPicker::count() const
{
    return static_cast<int>(entries_.size());
}

int BackgroundPicker::step() const
{
    return stepToFill(std::min(width(), height()), count());
}

QPoint BackgroundPicker::origin() const
{
    // The difference is 0 along the shorter side. A widget of 110 by 50 gives (36 - 16) / 2 = 10
    // across and 0 down.
    return {(stepToFill(width(), count()) - step()) / 2, (stepToFill(height(), count()) - step()) / 2};
}

QRect BackgroundPicker::square(int index) const
{
    const QPoint diagonal(step(), step());
    // A `QRect` includes its second corner: with step 16 and origin 0, square 0 covers 0 to 32 and
    // square 1 covers 16 to 48.
    return {origin() + index * diagonal, origin() + (index + 2) * diagonal};
}

void BackgroundPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPoint iconCorner = origin() + QPoint((count() + 1) * step() - SwapIconSize.width(), 0);
    QIcon(":/images/background_swap.png").paint(&painter, QRect(iconCorner, SwapIconSize));

    // Back to front, so that nearer squares cover the ones behind them.
    for (int index = count() - 1; index >= 0; --index) {
        painter.fillRect(square(index), Qt::white);
        painter.fillRect(square(index).adjusted(1, 1, -1, -1), brush(index));
    }
}

void BackgroundPicker::singleClickEvent(const QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    // Front to back, the reverse of painting, so that where squares overlap the visible one is
    // hit. The `true` leaves out their edge pixels.
    for (int index = 0; index < count(); ++index) {
        if (square(index).contains(position, true)) {
            // Whichever square was hit, it is the colour in use that changes.
            entries_.front()->colour.action()->trigger();
            announceChange();
            return;
        }
    }
    if (position.x() > width() / 2 && position.y() < height())
        rotate();
}

void BackgroundPicker::doubleClickEvent(const QMouseEvent*)
{
    rotate();
}

void BackgroundPicker::announceChange()
{
    update();
    emit activeBrushChanged();
}
