/*
 * Shows and edits the edge detection options of one `SegmentationStuff`, held in `state_`, which
 * may be null. Edits change the current values through `editShownValues`; `applyValuesSlot` then
 * remembers them and starts an analysis. While `showValues` moves the controls it sets
 * `showingValues_`, so that the program's own moves neither count as unsaved work nor start an
 * analysis. Signals of the model switch the shown state and decide whether the panel is enabled.
 */
#include "panels/EdgeDetectionOptions.h"

#include "document/SegmentationStuff.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "image/OvSourceImage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QScopedValueRollback>
#include <QSlider>

#include <algorithm>
#include <functional>

namespace {

void check(const QButtonGroup& choices, int id)
{
    // An id without a button leaves the choice as it is.
    if (QAbstractButton* button = choices.button(id))
        button->setChecked(true);
}

void takeChoice(WkValue<int>& value, const QButtonGroup& choices)
{
    // With nothing checked the id would be -1, so the value is left alone.
    if (choices.checkedButton())
        value.setCurrent(choices.checkedId());
}

} // namespace

// An unframed panel applies at once whatever `applyAtOnce` says, and `setEnablednessOfButtons`
// then leaves the buttons alone.
EdgeDetectionOptions::EdgeDetectionOptions(bool persistent, bool applyAtOnce, bool framed)
    : persistent_(persistent), applyAtOnce_(applyAtOnce || !framed), persistence_(persistent)
{
    setAttribute(Qt::WA_StyledBackground);
    build(framed);

    const WkModel* model = WkModel::theModel();
    // Restored control values win over the image's options; without them the options win. Either
    // way the controls must have been built.
    if (persistence_.isOn())
        takeValuesFromWidgets(model->imageSegmentationStuff());
    else
        setSegmentationStuff(model->imageSegmentationStuff());

    connect(model, &WkModel::resolutionChanged, this, &EdgeDetectionOptions::resolutionChangedSlot);
    connect(model, &WkModel::tellImageChanged, this, &EdgeDetectionOptions::imageChangedSlot);
    connect(model, &WkModel::sessionHasBegun, this, &EdgeDetectionOptions::sessionHasBegunSlot);
    connect(model, &WkModel::activeRegionChanged, this, &EdgeDetectionOptions::activeRegionChangedSlot);
    connect(model, &WkModel::ownSmegStatusChanged, this, &EdgeDetectionOptions::activeRegionChangedSlot);
    // Whoever asked for it, an analysis that failed leaves Apply to try again.
    connect(model, &WkModel::smegChanged, this, &EdgeDetectionOptions::setEnablednessOfButtons);
}

void EdgeDetectionOptions::setSegmentationStuff(SegmentationStuff* state)
{
    state_ = state;
    showValues();
}

bool EdgeDetectionOptions::canShowVectorEdges() const
{
    return state_ && state_->edos().canShowVectorEdges();
}

EDOs* EdgeDetectionOptions::shownValues() const
{
    return state_ ? &state_->edos() : nullptr;
}

// A patch's options are saved with it, applied or not. The image's count as work once they are applied.
void EdgeDetectionOptions::editShownValues(const std::function<void(EDOs&)>& edit)
{
    EDOs* values = shownValues();
    if (!values)
        return;
    // Compared afterwards, so that setting a value to what it already was does not count as a
    // change.
    const QVariant before = values->toVariant();
    edit(*values);
    if (!showingValues_ && state_->owner() && values->toVariant() != before)
        WkModel::theModel()->countSettingChange();
}

void EdgeDetectionOptions::showValues()
{
    // Without a state the controls keep what they last showed, and only the buttons follow.
    if (const EDOs* values = shownValues()) {
        const QScopedValueRollback byTheProgram(showingValues_, true);
        sensitivitySlider_->setValue(values->sensitivity_.current());
        widthSlider_->setValue(values->width_.current());
        check(*contrastChoices_, values->contrast_.current());
        check(*textureChoices_, values->texture_.current());
    }
    setEnablednessOfButtons();
}

// The reverse of `showValues`. It writes past `editShownValues`, so nothing is counted as a
// change.
void EdgeDetectionOptions::takeValuesFromWidgets(SegmentationStuff* state)
{
    state_ = state;
    EDOs& values = state->edos();
    values.sensitivity_.setCurrent(sensitivitySlider_->value());
    values.width_.setCurrent(widthSlider_->value());
    takeChoice(values.contrast_, *contrastChoices_);
    takeChoice(values.texture_, *textureChoices_);
}

void EdgeDetectionOptions::setEnablednessOfButtons()
{
    if (applyAtOnce_)
        return;
    const EDOs* values = shownValues();
    const bool modified = values && values->any(&WkValueB::isModified);
    // Keeps Apply available with unmodified values when there is no analysis and none on its way.
    const bool lacksAnalysis = state_ && !state_->isAnalysed() && !state_->pendingAnalysis();
    defaultsButton_->setEnabled(values && values->any(&WkValueB::differsFromDefault));
    // `modified` is true only if there are values, and so a state; this makes `state_` valid to
    // use here.
    revertButton_->setEnabled(modified && state_->isChecked());
    applyButton_->setEnabled(modified || lacksAnalysis);
}

void EdgeDetectionOptions::applyValuesSlot()
{
    if (EDOs* values = shownValues()) {
        // Asked before `remember`, after which the values no longer count as modified. Applying
        // unmodified values still starts an analysis but counts no change.
        const bool changesSettings = values->any(&WkValueB::isModified);
        values->forEach(&WkValueB::remember);
        state_->analyseImage(this);
        if (changesSettings)
            WkModel::theModel()->countSettingChange();
    }
    showValues();
}

void EdgeDetectionOptions::revertValuesSlot()
{
    editShownValues([](EDOs& values) { values.forEach(&WkValueB::revert); });
    // The edit changes only the values, so the controls have to be brought back in line with them.
    // No analysis is started.
    showValues();
}

void EdgeDetectionOptions::setDefaultsSlot()
{
    editShownValues([](EDOs& values) { values.forEach(&WkValueB::resetToDefault); });
    showValues();
}

void EdgeDetectionOptions::sensitivityChangedSlot(int sensitivity)
{
    editShownValues([sensitivity](EDOs& values) { values.sensitivity_.setCurrent(sensitivity); });
    showSensitivityTitle();
    sliderMoved();
}

void EdgeDetectionOptions::widthChangedSlot(int width)
{
    editShownValues([width](EDOs& values) {
        values.width_.setCurrent(width);
        // The slider's width is relative to the current resolution: 6 at a resolution of 2 is 12
        // in the image.
        values.widthInImageCoords_ = width * WkModel::theModel()->resolution();
    });
    sliderMoved();
}

void EdgeDetectionOptions::sliderMoved()
{
    setEnablednessOfButtons();
    // `applyValuesSlot` ends in `showValues`, which sets the sliders again. Without the check on
    // `showingValues_` such a move could apply once more from within.
    if (applyAtOnce_ && !showingValues_)
        applyValuesSlot();
}

void EdgeDetectionOptions::contrastChanged(int contrast)
{
    editShownValues([contrast](EDOs& values) { values.contrast_.setCurrent(contrast); });
    setEnablednessOfButtons();
}

void EdgeDetectionOptions::textureFilterChanged(int texture)
{
    editShownValues([texture](EDOs& values) { values.texture_.setCurrent(texture); });
    setEnablednessOfButtons();
}

void EdgeDetectionOptions::toggleAdvanced()
{
    // `isHidden` asks about the box itself, so the toggle also works while the whole panel is off
    // the screen.
    showAdvanced(contrastBox_->isHidden());
}

void EdgeDetectionOptions::resolutionChangedSlot(int oldDivisor, int newDivisor)
{
    EDOs* values = shownValues();
    if (!values)
        return;
    // Called directly and not through `editShownValues`, as a width adapted to a new resolution is
    // no edit of the user's.
    values->rescaleWidth(oldDivisor, newDivisor);
    showValues();
}

void EdgeDetectionOptions::imageChangedSlot(const OvSourceImage* image)
{
    // A patch's options sit in the box that says whether the patch has edges of its own, and that box
    // alone enables them: a patch is there only with an image.
    const auto* box = qobject_cast<const QGroupBox*>(parentWidget());
    if (!box || !box->isCheckable())
        setEnabled(image != nullptr);
    // A change of resolution announces the image again, with the patch still active.
    if (image)
        activeRegionChangedSlot(WkModel::theModel()->activeRegion());
    else
        setSegmentationStuff(nullptr);
}

void EdgeDetectionOptions::activeRegionChangedSlot(WkRegion* patch)
{
    // Only a panel on the image's options reacts, and it is disabled while the active patch has
    // options of its own. `imageChangedSlot` calls this after its own `setEnabled`, which may be
    // overruled here.
    if (state_ && !state_->owner())
        setEnabled(!patch || !patch->segmentationStuff().isChecked());
}

void EdgeDetectionOptions::sessionHasBegunSlot()
{
    if (!persistent_) {
        showValues();
        return;
    }
    // The state may have been set to null when the last image went, so it is fetched again before
    // it is used for the analysis.
    setSegmentationStuff(WkModel::theModel()->imageSegmentationStuff());
    state_->analyseAgain(this);
}
