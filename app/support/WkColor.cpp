/*
 * Keeps a colour beside its default and its last committed value, and offers an action and a
 * button that open a dialog to change it. The dialog, a restore and a revert all end in
 * `changeTo`, which assigns, repaints the swatch and then emits, while `setColour` alone stays
 * silent. The dialog's custom colours pass through the settings, read before it opens and saved
 * after a choice.
 */
#include "support/WkColor.h"

#include "support/MainFrame.h"
#include "support/StoreSetting.h"

#include <QAction>
#include <QColorDialog>
#include <QSettings>
#include <QToolButton>

namespace {

constexpr int SwatchSide = 32;
const QString Group = "Colors/";
const QString CustomCountKey = Group + "NumCustomColors";
const QString CustomColourKey = Group + "CustomColor%1";

/// The custom colours as the settings hold them now, which another window may have changed since this one
/// last showed them, shown in the dialog; answers them, as shown.
QList<QRgb> loadCustomColours()
{
    const QSettings settings;
    // A missing count reads as 0 and loads nothing. With 20 stored and 16 slots in the dialog,
    // slots 0 to 15 are read.
    const int count = std::min(QColorDialog::customCount(), settings.value(CustomCountKey).toInt());
    for (int i = 0; i < count; ++i) {
        if (const QVariant kept = settings.value(CustomColourKey.arg(i)); kept.isValid())
            QColorDialog::setCustomColor(i, QColor::fromRgba(kept.toUInt()));
    }
    // Taken from the dialog after loading, over all its slots, so that a slot with nothing stored
    // also has a value to compare with later.
    QList<QRgb> shown;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        shown << QColorDialog::customColor(i).rgba();
    return shown;
}

/// Only the slots that the user changed in the dialog: another window's colour in another slot stays.
void storeCustomColours(const QList<QRgb>& shown)
{
    QSettings settings;
    if (settings.value(CustomCountKey).toInt() != QColorDialog::customCount())
        settings.setValue(CustomCountKey, QColorDialog::customCount());
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        const QRgb now = QColorDialog::customColor(i).rgba();
        if (i >= shown.size() || now != shown[i])
            settings.setValue(CustomColourKey.arg(i), now);
    }
}

} // namespace

// `committed_` copies `colour_`, which must stay declared before it. A revert before the first
// commit thus returns to the stored colour, not to the default.
WkColor::WkColor(const QColor& defaultColour, const QString& keyName, const QString& description,
                 bool persist)
    : colour_(persist ? QSettings().value(Group + keyName, defaultColour).value<QColor>() : defaultColour),
      default_(defaultColour), committed_(colour_), keyName_(keyName), description_(description),
      persist_(persist)
{}

WkColor::WkColor(const QVariant& variant)
{
    const QVariantMap map = variant.toMap();
    colour_ = map["qColor_"].value<QColor>();
    default_ = committed_ = map["default_"].value<QColor>();
    keyName_ = map["keyname_"].toString();
    description_ = map["desc_"].toString();
}

WkColor::~WkColor()
{
    if (persist_) {
        QSettings settings;
        storeSetting(settings, Group + keyName_, colour_);
    }
    // A button placed in a widget is deleted by that widget, which leaves this pointer null; one
    // that was never placed is deleted here.
    if (toolButton_ && !toolButton_->parent())
        delete toolButton_;
}

QVariant WkColor::toVariant() const
{
    return QVariantMap{{"qColor_", colour_},
                       {"default_", default_},
                       {"keyname_", keyName_},
                       {"desc_", description_},
                       {"persist_", persist_ ? 1 : 0}};
}

void WkColor::setColour(const QColor& colour)
{
    colour_ = colour;
    // Without this check `refreshSwatches` would make the action for a colour that nobody shows.
    if (action_)
        refreshSwatches();
}

QAction* WkColor::action()
{
    if (!action_) {
        // Assigned before `refreshSwatches`, which calls `action` again and would recurse without
        // end if the field were still null.
        action_ = new QAction(tr("Change ") + description_ + tr(" color"), this);
        connect(action_, &QAction::triggered, this, &WkColor::changeColorSlot);
        refreshSwatches();
    }
    return action_;
}

QToolButton* WkColor::toolButton()
{
    if (!toolButton_) {
        toolButton_ = new QToolButton;
        toolButton_->setFocusPolicy(Qt::NoFocus);
        toolButton_->setDefaultAction(action()); // brings the swatch and the tool tip
    }
    return toolButton_;
}

void WkColor::refreshSwatches()
{
    QPixmap swatch(SwatchSide, SwatchSide);
    swatch.fill(colour_);
    action()->setIcon(swatch);
}

void WkColor::restoreDefaultSlot()
{
    changeTo(default_);
}

void WkColor::revertChangeSlot()
{
    changeTo(committed_);
}

void WkColor::commitChangeSlot()
{
    committed_ = colour_;
}

void WkColor::changeColorSlot()
{
    const QList<QRgb> shown = loadCustomColours();
    showStatusMessage(tr("Select ") + description_ + tr(" color"));
    const QPointer<WkColor> alive(this); // a patch's colour may go while the dialog is open
    const QColor chosen = QColorDialog::getColor(colour_, dialogParent());
    // A cancelled dialog gives an invalid colour, and the custom slots are then not stored either.
    if (alive && chosen.isValid()) {
        storeCustomColours(shown);
        changeTo(chosen);
    }
    clearStatusMessage();
}

void WkColor::changeTo(const QColor& colour)
{
    // Assigned first, so that a slot reading `colour()` sees the new value.
    setColour(colour);
    emit colorChanged(colour_);
}
