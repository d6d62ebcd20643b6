/*
 * Translates between a blending record's width and ratio and the combo box entry and slider
 * position that show them. `load` brings a record into the controls and rounds it on the way,
 * `store` goes the other way, and the slots write single edits straight into a record. The slots
 * for the user's edits hold a `UserEdit` around their writes, which `load` does not. A new ratio
 * on an image-wide panel is announced through the model, and `imageBlendRatioChangedSlot` copies
 * such a ratio into the patches that track the image.
 */
#include "panels/CommonBlendOptsWidget.h"

#include "document/BlendingStuff.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "image/OvSourceImage.h"
#include "panels/PanelParts.h"
#include "support/HelpLinks.h"
#include "support/ProductStrings.h"
#include "widgets/SetQuietly.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct WidthChoice {
    const char* name;
    float width;
};

/// In the order of `BlendWidths`.
constexpr std::array<WidthChoice, 4> WidthChoices{{
    {QT_TRANSLATE_NOOP("CommonBlendOptsWidget", "None"), 0.0f},
    {QT_TRANSLATE_NOOP("CommonBlendOptsWidget", "Thin"), 0.15f},
    {QT_TRANSLATE_NOOP("CommonBlendOptsWidget", "Medium"), 0.75f},
    {QT_TRANSLATE_NOOP("CommonBlendOptsWidget", "Thick"), BlendOpts::MaxAutoBlueWidth},
}};

// One label for each slider position. The count also sets the slider's range, here 0 to 8, so
// another label would shift the ratio that a position stands for.
constexpr std::array RatioLabels{"5:0", "4:1", "3:1", "2:1", "1:1", "1:2", "1:3", "1:4", "0:5"};
constexpr int AllFeather = 0;
constexpr int AllSmart = RatioLabels.size() - 1;
constexpr int GapAfterRatioLabel = 7;

constexpr char SettingsGroup[] = "BlendingOptions";
constexpr char WidthName[] = QT_TRANSLATE_NOOP("CommonBlendOptsWidget", "Blend Mask Width");
constexpr char RatioName[] = QT_TRANSLATE_NOOP("CommonBlendOptsWidget", "Intelligent Blending");

float widthAt(int index)
{
    // A combo box with nothing selected reports -1, which turns into a huge `size_t` and makes
    // `at` throw.
    return WidthChoices.at(static_cast<size_t>(index)).width;
}

/// Of two that are as near, the thinner.
int nearestWidthIndex(float width)
{
    // A width of 0.1 is 0.1 from None and 0.05 from Thin, so it gives Thin.
    const auto distance = [width](const WidthChoice& choice) { return std::abs(choice.width - width); };
    return static_cast<int>(std::ranges::min_element(WidthChoices, {}, distance) - WidthChoices.begin());
}

float ratioAt(int position)
{
    // Position 0 gives 1, all Feather, and position 8 gives 0, all Smart; position 2 gives 1 - 2 /
    // 8 = 0.75.
    return 1 - static_cast<float>(position) / AllSmart;
}

int positionOf(float ratio)
{
    // The inverse of `ratioAt`: 0.75 gives 0.25 * 8 = 2. A ratio between two positions goes to the
    // nearer, as 0.8 gives 1.6 and so 2, and one outside 0 to 1 goes to an end.
    return std::clamp(roundHalfUp((1.0 - ratio) * AllSmart), AllFeather, AllSmart);
}

// The image's record even while a patch is active, unlike `currentOptions`.
BlendOpts& imageOptions()
{
    return WkModel::theModel()->imageBlendingStuff()->options();
}

} // namespace

CommonBlendOptsWidget::CommonBlendOptsWidget(bool persist, bool imageWide, bool selfLayout)
    : BlendOptsWidget(persist), imageWide_(imageWide), selfLayout_(selfLayout)
{
    setEnabled(false);
    connect(WkModel::theModel(), &WkModel::tellImageChanged, this, &CommonBlendOptsWidget::imageChangedSlot);
    // Has to be called here and not in the base's constructor, where the virtual `build`, `load`
    // and `store` would not yet reach this class.
    buildAndLoad();
}

void CommonBlendOptsWidget::build(QBoxLayout* layout)
{
    buildWidthRow();
    // Before the ratio controls, whose group may take the box in.
    buildTrackingBox();
    buildRatioControls();
    // Parts put into the layout become children of the panel. The others are deleted by
    // `cleanup_`, which forgets a part that has been deleted elsewhere.
    for (QWidget* part : {widthRow_, ratioWidget_}) {
        if (selfLayout_)
            layout->addWidget(part);
        else
            cleanup_.add(part);
    }
}

void CommonBlendOptsWidget::buildWidthRow()
{
    widthBox_ = persistence_.newControl<QComboBox>(SettingsGroup, WidthName, tr(WidthChoices[Thin].name));
    // Refilling the box loses its selection, so the restored text is kept and looked up again
    // afterwards. A text that matches no entry leaves the first one selected.
    const QString stored = widthBox_->currentText();
    widthBox_->clear();
    for (const WidthChoice& choice : WidthChoices)
        widthBox_->addItem(tr(choice.name));
    widthBox_->setCurrentText(stored);
    // `activated` comes only from the user's choice, so `setCurrentIndex` in `load` does not count
    // as an edit.
    connect(widthBox_, &QComboBox::activated, this, &CommonBlendOptsWidget::autoBlueWidthChangedSlot);

    widthRow_ = new QWidget;
    setHelp(widthRow_, tr("Thickness of automatically created blend mask"), widthHelp());
    auto* row = new QHBoxLayout(widthRow_);
    row->setContentsMargins({});
    row->addWidget(new QLabel(tr(WidthName) + ": "));
    row->addWidget(widthBox_);
}

void CommonBlendOptsWidget::buildTrackingBox()
{
    trackingBox_ = new QCheckBox(tr("Use setting from entire image"));
    trackingBox_->setToolTip(tr("Lock Patch %1 to whole image Intelligent Blending").arg(tr(RatioName)));
    // `clicked`, unlike `toggled`, is not sent by `setChecked`, so the program can set the box
    // without starting this slot.
    connect(trackingBox_, &QCheckBox::clicked, this, &CommonBlendOptsWidget::useBlendRatioFromImageSlot);
    // Only a patch panel with its own layout gives the box a place. Elsewhere it has no parent to
    // delete it.
    cleanup_.add(trackingBox_);
}

void CommonBlendOptsWidget::buildRatioControls()
{
    ratioSlider_ = persistence_.newControl<QSlider>(SettingsGroup, RatioName, AllFeather);
    setUpSlider(ratioSlider_, AllFeather, AllSmart);
    ratioSlider_->setPageStep(1);
    // Connected after the value and the range are set, so that neither reaches the slot as the
    // user's edit.
    connect(ratioSlider_, &QSlider::valueChanged, this,
            &CommonBlendOptsWidget::blendRatioChangedBySliderSlot);
    QHBoxLayout* sliderRow = newSliderRow(tr("Feather  "), ratioSlider_, tr("  Smart"));

    if (selfLayout_) {
        ratioWidget_ = ratioGroup_ = new QGroupBox;
        auto* column = new QVBoxLayout;
        column->addLayout(sliderRow);
        if (!imageWide_)
            column->addWidget(trackingBox_, 0, Qt::AlignHCenter);
        setGroupLayout(ratioGroup_, column);
    } else {
        ratioLabel_ = new QLabel;
        sliderRow->insertWidget(0, ratioLabel_);
        sliderRow->insertSpacing(1, GapAfterRatioLabel);
        ratioWidget_ = new QWidget;
        ratioWidget_->setLayout(sliderRow);
    }
    setHelp(ratioWidget_, tr("Ratio of Feather and Smart blending across the edge"), ratioHelp());
    // The slider got its value before it was connected, so the first title has to be set by hand.
    // The group or label must exist by now.
    showRatioTitle(ratioSlider_->value());
}

QString CommonBlendOptsWidget::widthHelp()
{
    return tr("<p><b>%1&mdash;%2</b></p>%3").arg(edgeBlendingTitle(), tr(WidthName), QString()) +
           tr("<p>Determines the thickness of the blend mask automatically created whenever a masking "
              "operation results in a border between a Keep and a Delete mask.</p>") +
           tr("<p>Use the drop down menu to select one of the following options:</p><ul>"
              "<li><b>None</b> creates no blend mask, and leaves a hard edge.</li>"
              "<li><b>Thin</b> suits sharp, in-focus edges.</li>"
              "<li><b>Medium</b> suits most edges.</li>"
              "<li><b>Thick</b> suits soft or blurred edges.</li></ul>"
              "<p><b><i>Consider:</i></b> Choosing the width before you paint. It applies to the strokes "
              "that follow.</p>") +
           learnMoreParagraph(HelpPage::RenderingOptions);
}

QString CommonBlendOptsWidget::ratioHelp()
{
    return tr("<p><b>%1&mdash;%2</b></p>").arg(edgeBlendingTitle(), tr(RatioName)) +
           tr("<p>%1 has two methods for blending the edges along the cut-out border:</p><ul>"
              "<li><b>Feather</b> fades evenly across the blend mask, from Keep to Delete.</li>"
              "<li><b>Smart</b> takes each pixel's opacity from how its color compares with the Keep and "
              "Delete colors nearby.</li></ul><p>Move the slider to mix the two.</p>"
              "<p><b><i>Note:</i></b> A change shows in the next cut-out or preview.</p>")
               .arg(ProductStrings::displayName) +
           tr("<p>You can <b><i>localize your blending</i></b> using <b>Patches</b> and the settings in the "
              "Edge Blending tab of <b>Patch Properties</b>.</p>") +
           learnMoreParagraph(HelpPage::RenderingOptions);
}

void CommonBlendOptsWidget::load(BlendOpts* options)
{
    if (!options)
        return;
    widthBox_->setCurrentIndex(nearestWidthIndex(options->autoBlueWidthF_));
    // Written back so that record and control agree: a width of 0.1 shows as Thin and becomes
    // 0.15.
    options->autoBlueWidthF_ = widthAt(widthBox_->currentIndex());

    // Only the user's moving of the slider ends a patch's following of the image.
    setQuietly(ratioSlider_, positionOf(options->blendRatioF_));
    trackingBox_->setChecked(options->isPatchBlendRatioTrackingImage_);
    // The quiet move of the slider reaches no slot, so the title and the rounded ratio are brought
    // up to date here.
    applyRatio(*options, ratioSlider_->value());
}

void CommonBlendOptsWidget::store(BlendOpts* options)
{
    if (!options)
        return;
    options->autoBlueWidthF_ = widthAt(widthBox_->currentIndex());
    options->blendRatioF_ = ratioAt(ratioSlider_->value());
    options->isPatchBlendRatioTrackingImage_ = trackingBox_->isChecked();
}

BlendOpts& CommonBlendOptsWidget::editedOptions() const
{
    return imageWide_ ? imageOptions() : currentOptions();
}

void CommonBlendOptsWidget::showRatioTitle(int position)
{
    const QString title = captionWithValue(tr(RatioName), RatioLabels.at(static_cast<size_t>(position)));
    if (selfLayout_)
        ratioGroup_->setTitle(title);
    else
        ratioLabel_->setText(title);
}

void CommonBlendOptsWidget::applyRatio(BlendOpts& options, int position)
{
    showRatioTitle(position);
    options.blendRatioF_ = ratioAt(position);
    // Also reached from `load`, so even an unchanged ratio is announced. An image-wide panel must
    // not have its own `imageBlendRatioChangedSlot` on this signal: the slot ends in `load`, which
    // would emit again without end.
    if (imageWide_)
        emit WkModel::theModel()->imageBlendRatioChanged(options.blendRatioF_);
}

void CommonBlendOptsWidget::setAutoBlueWidthToChoice(BlendWidths width)
{
    // The enumerator serves as index into `WidthChoices`, so the two must keep the same order.
    autoBlueWidthChangedSlot(width);
}

void CommonBlendOptsWidget::setBinaryBlendRatio(bool soften)
{
    // Takes the same path as a move of the slider, so it counts as the user's edit and, on a patch
    // panel, ends the tracking.
    blendRatioChangedBySliderSlot(soften ? AllFeather : AllSmart);
}

void CommonBlendOptsWidget::autoBlueWidthChangedSlot(int index)
{
    // Needs a name: it compares the options when it goes out of scope, and an unnamed one would do
    // so before the write below.
    const UserEdit edit;
    editedOptions().autoBlueWidthF_ = widthAt(index);
}

void CommonBlendOptsWidget::blendRatioChangedBySliderSlot(int position)
{
    const UserEdit edit;
    applyRatio(editedOptions(), position);
    // A ratio chosen by hand detaches the patch from the image. Record and box are both changed,
    // as setting the box starts no slot.
    if (!imageWide_) {
        editedOptions().isPatchBlendRatioTrackingImage_ = false;
        trackingBox_->setChecked(false);
    }
}

void CommonBlendOptsWidget::useBlendRatioFromImageSlot(bool on)
{
    const UserEdit edit;
    BlendOpts& options = currentOptions();
    // The image's ratio is fetched at once, because `imageBlendRatioChangedSlot` brings only later
    // changes. Switching off keeps the ratio reached so far.
    if (on)
        options.blendRatioF_ = imageOptions().blendRatioF_;
    options.isPatchBlendRatioTrackingImage_ = on;
    load(&options);
}

void CommonBlendOptsWidget::imageBlendRatioChangedSlot(float ratio)
{
    // Goes through all patches, not just the active one, so a patch that is selected later already
    // has the new ratio.
    for (WkRegion* patch : WkModel::theModel()->regions()) {
        BlendOpts& options = patch->blendingStuff().options();
        if (options.isPatchBlendRatioTrackingImage_)
            options.blendRatioF_ = ratio;
    }
    load(&currentOptions());
}

void CommonBlendOptsWidget::enableStandardBlendingSlot(bool enable)
{
    // The width stays usable, as it does not depend on this setting.
    ratioWidget_->setEnabled(enable);
}

void CommonBlendOptsWidget::imageChangedSlot(const OvSourceImage* image)
{
    setEnabled(image != nullptr);
    load(&editedOptions());
}
