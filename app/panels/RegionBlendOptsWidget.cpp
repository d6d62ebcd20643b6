/*
 * Edits the BlendOpts of a patch through two checkable groups, their sliders and a pair of
 * override colour rows. load() shows a set of options and store() copies the controls back into
 * one. In between, user changes go straight into currentOptions(), each inside the scope of a
 * UserEdit object. The click slots keep the two methods exclusive, and showMethod then brings both
 * groups into line and tells listeners whether standard blending is available.
 */
#include "panels/RegionBlendOptsWidget.h"

#include "document/BlendingStuff.h"
#include "document/WkModel.h"
#include "panels/OverrideColourRow.h"
#include "panels/PanelParts.h"
#include "support/HelpLinks.h"
#include "support/MainFrame.h"
#include "widgets/SetQuietly.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSlider>
#include <QToolButton>

namespace {

constexpr int LastPosition = 99;

// Position 0 gives 0 and position 99 gives 1. Position 49 gives about 0.495, which positionOf
// rounds back to 49.
float fractionAt(int position)
{
    return static_cast<float>(position) * (1.0f / LastPosition);
}

int positionOf(float fraction)
{
    return roundHalfUp(LastPosition * fraction);
}

} // namespace

void RegionBlendOptsWidget::FractionSlider::apply(BlendOpts& options) const
{
    // The label counts from 1, so position 49 reads 50 while the option receives about 0.495.
    label->setText(captionWithValue(name, QString::number(slider->value() + 1)));
    options.*option = fractionAt(slider->value());
}

RegionBlendOptsWidget::RegionBlendOptsWidget() : BlendOptsWidget(false) {}

// Defined here, where OverrideColourRow is complete, as the unique_ptr members need for deletion.
RegionBlendOptsWidget::~RegionBlendOptsWidget() = default;

void RegionBlendOptsWidget::build(QBoxLayout* layout)
{
    buildEdgeGroup();
    buildHairGroup();
    layout->addWidget(edgeGroup_);
    layout->addWidget(hairGroup_);
    layout->addWidget(newPreviewButton(), 0, Qt::AlignRight);
    // The rows must exist although they are not in the layout, because load() and store()
    // dereference them.
    buildOverrideColours();
}

QGroupBox* RegionBlendOptsWidget::newMethodGroup(const QString& title, const QString& help)
{
    auto* group = new QGroupBox(title);
    group->setCheckable(true);
    setHelp(group, tr("Check to use %1").arg(title), help + learnMoreParagraph(HelpPage::Patches));
    setGroupLayout(group, new QVBoxLayout);
    return group;
}

QSlider* RegionBlendOptsWidget::addSlider(QGroupBox* group, float BlendOpts::*option, const QString& name,
                                          const QString& low, const QString& high)
{
    const FractionSlider control{option, name, new QLabel(name), new QSlider};
    setUpSlider(control.slider, 0, LastPosition);
    // Captured by value: the copy points to the same label and slider, while a reference to the
    // local would dangle once this method returns.
    connect(control.slider, &QSlider::valueChanged, this, [control] {
        // Needs its name: an unnamed temporary would be destroyed before the option is written.
        const UserEdit edit;
        control.apply(currentOptions());
    });
    sliders_.push_back(control);

    // The cast is unchecked and relies on newMethodGroup having given the group a QVBoxLayout.
    auto* column = static_cast<QBoxLayout*>(group->layout());
    column->addWidget(control.label);
    column->addLayout(newSliderRow(low, control.slider, high));
    return control.slider;
}

void RegionBlendOptsWidget::buildEdgeGroup()
{
    const QString title = tr("Complex Edge Blending");
    const QString smoothness = tr("Edge Smoothness");
    edgeGroup_ = newMethodGroup(
        title, tr("<p><b>%1</b></p><p>Should be used when there are many contrasting colors at an edge.</p>"
                  "<p>It follows colors that change along the edge, such as stripes that meet it at right "
                  "angles, better than the standard <b>%2</b> does.</p>"
                  "<p>A higher <b>%3</b> gives a smoother edge, but loses some of its detail.</p>")
                   .arg(title, edgeBlendingTitle(), smoothness));
    // clicked comes only from the user, so the setChecked calls in showMethod do not lead back
    // into the slot.
    connect(edgeGroup_, &QGroupBox::clicked, this, &RegionBlendOptsWidget::membraneClickedSlot);

    addSlider(edgeGroup_, &BlendOpts::membrane1F_, smoothness, tr("Sharp  "), tr("  Smooth"))
        ->setToolTip(tr("Adjust the smoothness for %1").arg(title));
}

void RegionBlendOptsWidget::buildHairGroup()
{
    const QString title = tr("Complex Hair Blending");
    const QString keepSize = tr("Keep Mask Color Palette Size");
    const QString deleteSize = tr("Delete Mask Color Palette Size");
    hairGroup_ = newMethodGroup(
        title,
        tr("<p><b>%1</b></p><p>To be used in areas normal blending doesn't work such as when hair is both "
           "lighter and darker than a background.</p>"
           "<p>It works best against a clean background, and takes much longer to calculate.</p>"
           "<p><b>%2</b> and <b>%3</b> set how many colors are drawn from the masks nearby. Larger "
           "palettes tell more colors apart, and are slower.</p>"
           "<p>Cover all the loose hair with the Blend mask, and leave only pure hair under the Keep "
           "mask and pure background under the Delete mask.</p>"
           "<p><b><i>Consider:</i></b> Using small Patches, each around hair on one kind of "
           "background.</p>")
            .arg(title, keepSize, deleteSize));
    connect(hairGroup_, &QGroupBox::clicked, this, &RegionBlendOptsWidget::choicesClickedSlot);

    const QString small = tr("Small") + "  ";
    const QString large = "  " + tr("Large");
    addSlider(hairGroup_, &BlendOpts::choices1F_, keepSize, small, large)
        ->setToolTip(tr("Set the number of colors in keep palette of %1").arg(title));
    addSlider(hairGroup_, &BlendOpts::choices2F_, deleteSize, small, large)
        ->setToolTip(tr("Set the number of colors in delete palette of %1").arg(title));
}

QWidget* RegionBlendOptsWidget::newPreviewButton()
{
    // The icon and help are copied once, as they are now; after that only the click is linked to
    // the action.
    const QAction* preview = WkModel::theModel()->previewCutoutAction();
    auto* button = new QToolButton;
    button->setIcon(preview->icon());
    button->setText(tr("Preview"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setHelp(button, preview->toolTip(), preview->whatsThis());
    connect(button, &QToolButton::clicked, preview, &QAction::trigger);
    return button;
}

// Wired up but never placed: the panel does not offer the override colours to the user.
void RegionBlendOptsWidget::buildOverrideColours()
{
    auto* group = new QGroupBox(tr("Override Colors"));
    // The group gets no parent that would delete it, so it is registered with cleanup_.
    cleanup_.add(group);
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(0, 1);

    foreground_ = std::make_unique<OverrideColourRow>(
        OverrideColourRow::Texts{tr("Use foreground override"), tr("Edit the foreground override color"),
                                 "Foreground Picker", tr("Pick the foreground override color")},
        *grid, 0);
    background_ = std::make_unique<OverrideColourRow>(
        OverrideColourRow::Texts{tr("Use background override"), tr("Edit the background override color"),
                                 "Background Picker", tr("Pick the background override color")},
        *grid, 1);
    // Listens to toggled rather than clicked because choosing a colour checks the box from code,
    // and that must reach the option too.
    connect(foreground_.get(), &OverrideColourRow::toggled, this, [](bool on) {
        const UserEdit edit;
        currentOptions().fgChecked_ = on;
    });
    connect(background_.get(), &OverrideColourRow::toggled, this, [](bool on) {
        const UserEdit edit;
        currentOptions().bgChecked_ = on;
    });
}

// With null options the controls are built but keep their present values.
void RegionBlendOptsWidget::load(BlendOpts* options)
{
    buildAndLoad();
    if (!options)
        return;
    showMethod(*options);
    emit setFeather(options->feather_);
    for (const FractionSlider& control : sliders_) {
        // The quiet move bypasses the slider's own handler, so apply() has to refresh the label.
        // It also writes the option back at the slider's precision: a stored 0.5 becomes position
        // 50 and then about 0.505.
        setQuietly(control.slider, positionOf(options->*control.option));
        control.apply(*options);
    }
    foreground_->show(options->fgChecked_, options->fgOverride_);
    background_->show(options->bgChecked_, options->bgOverride_);
}

// The override colours need no copying because the rows edit them in place. The feather and
// uniform background values have no control here and are left untouched.
void RegionBlendOptsWidget::store(BlendOpts* options)
{
    if (!options)
        return;
    options->fgChecked_ = foreground_->isChecked();
    options->bgChecked_ = background_->isChecked();
    options->isChoices_ = hairGroup_->isChecked();
    options->isMembrane_ = edgeGroup_->isChecked();
    for (const FractionSlider& control : sliders_)
        control.apply(*options);
}

void RegionBlendOptsWidget::featherChangedSlot(int feather)
{
    const UserEdit edit;
    currentOptions().feather_ = feather;
}

void RegionBlendOptsWidget::uniformBgClickedSlot(bool on)
{
    const UserEdit edit;
    currentOptions().isUniformBg_ = on;
}

// Standard blending is enabled only while both flags are off, so switching either method on
// disables it.
void RegionBlendOptsWidget::showMethod(const BlendOpts& options)
{
    edgeGroup_->setChecked(options.isMembrane_);
    hairGroup_->setChecked(options.isChoices_);
    emit enableStandardBlending(!options.isMembrane_ && !options.isChoices_);
}

// Both override flags follow this method on and off. Switching it on also clears the hair method,
// but switching it off does not bring that back.
void RegionBlendOptsWidget::membraneClickedSlot(bool on)
{
    const UserEdit edit;
    BlendOpts& options = currentOptions();
    options.isMembrane_ = options.fgChecked_ = options.bgChecked_ = on;
    if (on)
        options.isChoices_ = false;
    // Must follow the flag changes, since it reads them to uncheck the other group.
    showMethod(options);
}

void RegionBlendOptsWidget::choicesClickedSlot(bool on)
{
    const UserEdit edit;
    BlendOpts& options = currentOptions();
    options.isChoices_ = on;
    if (on)
        options.isMembrane_ = false;
    showMethod(options);
    // Comes last because the notice blocks until it is dismissed; by then the options and both
    // groups already agree.
    if (on)
        showSpeedWarning(hairGroup_->title());
}

void RegionBlendOptsWidget::showSpeedWarning(const QString& featureName)
{
    // The feature name is the translated group title, so the answer is remembered separately for
    // each wording of it. A key not stored yet counts as true and shows the notice.
    const QString key = "BlendingOptions/" + featureName + "SpeedWarning";
    if (!QSettings().value(key, true).toBool())
        return;

    QMessageBox notice(
        QMessageBox::Information, featureName,
        tr("<p>%1 is much slower than the other types of blending.</p><p>We suggest working with "
           "the other types first and only use %1 locally where the quality of the mask is "
           "poor.</p>")
            .arg(featureName),
        QMessageBox::Ok, dialogParent());
    notice.setCheckBox(new QCheckBox(tr("Don't tell me again.")));
    notice.exec();
    // The stored value means "show again", the opposite of the check box: ticking it stores false.
    QSettings().setValue(key, !notice.checkBox()->isChecked());
}
