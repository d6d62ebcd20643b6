// The controls of the edge-finding options, and their help.

#include "document/EDOs.h"
#include "panels/EdgeDetectionOptions.h"
#include "panels/PanelParts.h"
#include "support/HelpLinks.h"
#include "support/ProductStrings.h"
#include "tools/WkTool.h"
#include "widgets/ToolPaletteButton.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

namespace {

constexpr int DefaultSensitivity = 10;
constexpr int DefaultWidth = 8;
constexpr int SensitivityLabelWidth = 120;
constexpr int GapBeforeApply = 10;
constexpr int GapAroundLine = 5;

// Every control built here goes to `persistence_` under this group. The sliders use it as it
// stands, and the choice boxes add a part of their own, as in "EdgeDetectionOptions/Edge
// Contrast".
const QString SettingsGroup = QStringLiteral("EdgeDetectionOptions");

/// The untranslated captions also name the settings.
struct Caption {
    // Each `QT_TRANSLATE_NOOP3` below expands to a braced source and comment, which fills these
    // two fields in this order.
    const char* source;
    const char* comment;

    // Translates at each call, because the captions are compile-time constants and exist before
    // any translator can be installed. The context written in the macros has to match this class,
    // or `tr` would not find the entries.
    QString text() const { return EdgeDetectionOptions::tr(source, comment); }
};

constexpr Caption Sensitivity = QT_TRANSLATE_NOOP3("EdgeDetectionOptions", "Number of Edges", "[ov3]");
constexpr Caption Width = QT_TRANSLATE_NOOP3("EdgeDetectionOptions", "Edge Width Threshold", "[ov3]");
constexpr Caption Contrast = QT_TRANSLATE_NOOP3("EdgeDetectionOptions", "Edge Contrast", "[ov3]");
constexpr Caption Texture = QT_TRANSLATE_NOOP3("EdgeDetectionOptions", "Filter-out Texture", "[ov3]");

// `subject` has to be translated already. It is put in before `paragraphs` is appended, so a
// percent sign in the paragraphs is never taken for a place marker.
QString helpOn(const QString& subject, const QString& paragraphs)
{
    return EdgeDetectionOptions::tr("<p><b>Edge Finding&mdash;%1</b></p>").arg(subject) + paragraphs +
           learnMoreParagraph(HelpPage::EdgeDetection);
}

QString adviceToSaveSettings()
{
    return EdgeDetectionOptions::tr(
        "<p><b><i>Consider:</i></b> Saving your settings from one image to the next for similar images. See "
        "<b>Workspace Settings</b> in the Edit menu.</p>");
}

} // namespace

// Makes the controls first and brings them up to date last: `showAdvanced` needs both choice boxes
// and looks for the toggle, and `showSensitivityTitle` reads the sensitivity slider. Unframed, the
// two choice boxes are still built, as hidden children of this widget without a layout.
void EdgeDetectionOptions::build(bool framed)
{
    const QList<QWidget*> sliderRows{buildWidthRow(framed), buildSensitivityRow(framed)};
    buildContrastBox();
    buildTextureBox();

    if (framed) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins({});
        // The slider rows have no parent until the layout adopts them here. The choice boxes were
        // born as children of this widget.
        for (QWidget* row : sliderRows + QList<QWidget*>{contrastBox_, textureBox_})
            column->addWidget(row);
        if (!applyAtOnce_)
            column->addLayout(buildButtonRow());
    } else {
        // These rows get no parent here, so the cleanup handler owns them and deletes them when
        // this widget goes.
        for (QWidget* row : sliderRows)
            unplacedRows_.add(row);
    }
    showAdvanced(false);
    showSensitivityTitle();
}

// Builds the slider together with a spin box that mirrors it, but only the slider reports to
// `widthChangedSlot`. One change by the user, in either control, therefore reaches that slot once.
QWidget* EdgeDetectionOptions::buildWidthRow(bool framed)
{
    widthSlider_ = persistence_.newControl<QSlider>(SettingsGroup, Width.source, DefaultWidth);
    setUpSlider(widthSlider_, EDOs::MinWidth, EDOs::MaxWidth);
    auto* spinBox = new QSpinBox;
    spinBox->setRange(EDOs::MinWidth, EDOs::MaxWidth);
    spinBox->setSuffix(tr("px"));
    // Copied before the connections are made, so that setting up the spin box sends nothing back
    // to the slider.
    spinBox->setValue(widthSlider_->value());
    spinBox->setFocusPolicy(Qt::ClickFocus); // With the focus it would swallow the tools' keys.
    // The two connections do not go round in circles, because `setValue` with the current value
    // emits nothing. If the user types 12 over 8, the slider moves to 12 and sets the spin box to
    // 12, which it already shows, and there it ends.
    connect(spinBox, &QSpinBox::valueChanged, widthSlider_, &QSlider::setValue);
    connect(widthSlider_, &QSlider::valueChanged, spinBox, &QSpinBox::setValue);
    // Connected after the spin box, and slots run in order of connection, so the spin box shows
    // the new width by the time this one runs.
    connect(widthSlider_, &QSlider::valueChanged, this, &EdgeDetectionOptions::widthChangedSlot);

    auto* row = new QHBoxLayout;
    row->addWidget(widthSlider_);
    row->addWidget(spinBox);
    if (framed) {
        widthRow_ = new QGroupBox(Width.text());
        setGroupLayout(widthRow_, row);
    } else {
        // Without a group box there is no title to carry the caption, so a label goes in front of
        // the slider.
        row->insertWidget(0, new QLabel(Width.text() + ":   "));
        row->setContentsMargins({});
        widthRow_ = new QWidget;
        widthRow_->setLayout(row);
    }

    const QString help =
        tr("<p>Sets the minimum width in pixels of a color or texture transition that %1 will recognize as "
           "an edge.</p><p>A small threshold finds many sharp, in-focus edges. A larger one finds fewer, "
           "broader edges, such as those that are out of focus.</p>")
            .arg(ProductStrings::displayName);
    setHelp(widthRow_, tr("Find edges of minimum width (pixels)"),
            helpOn(Width.text(), help + adviceToSaveSettings()));
    return widthRow_;
}

// Sets either `sensitivityBox_` or `sensitivityLabel_`, never both, and `showSensitivityTitle`
// goes by which one it finds. Both start without text, which `build` has filled in at its end.
QWidget* EdgeDetectionOptions::buildSensitivityRow(bool framed)
{
    sensitivitySlider_ =
        persistence_.newControl<QSlider>(SettingsGroup, Sensitivity.source, DefaultSensitivity);
    setUpSlider(sensitivitySlider_, EDOs::MinSensitivity, EDOs::MaxSensitivity);
    connect(sensitivitySlider_, &QSlider::valueChanged, this, &EdgeDetectionOptions::sensitivityChangedSlot);

    QHBoxLayout* row = newSliderRow(tr("Fewer  "), sensitivitySlider_, tr("  More"));
    QWidget* container = nullptr;
    if (framed) {
        container = sensitivityBox_ = new QGroupBox;
        setGroupLayout(container, row);
    } else {
        sensitivityLabel_ = new QLabel;
        // Up to this width a longer text, such as "100 %" after "9 %", does not push the slider
        // along.
        sensitivityLabel_->setMinimumWidth(SensitivityLabelWidth);
        row->insertWidget(0, sensitivityLabel_);
        container = sensitivityRow_ = new QWidget;
        container->setLayout(row);
    }

    // Both markers are filled by a single `arg` call, so a percent sign within the first text
    // cannot be mistaken for the second marker. The name of the other control is looked up in the
    // context "OvApp", not in this class's own.
    const QString help =
        tr("<p>Sets how finely %1 divides an image into objects. A higher setting identifies more "
           "objects.</p><p>For fine detail, such as tree leaves and branches, move the slider all the way to "
           "the right. <b>%2</b>, at the bottom of the screen, is then turned off, because showing such fine "
           "objects is no longer useful.</p>")
            .arg(ProductStrings::displayName,
                 QCoreApplication::translate("OvApp", "Show Object Edges", "[ov3]"));
    setHelp(container, tr("How finely the image is to be divided"),
            helpOn(Sensitivity.text(), help + adviceToSaveSettings()));
    return container;
}

// Puts the slider's present value behind the caption, so 10 is passed on as "10 %". It has to be
// called again whenever the value changes, since nothing here connects it to the slider.
void EdgeDetectionOptions::showSensitivityTitle()
{
    const QString title =
        captionWithValue(Sensitivity.text(), QString::number(sensitivitySlider_->value()) + " %");
    if (sensitivityBox_)
        sensitivityBox_->setTitle(title);
    else
        sensitivityLabel_->setText(title);
}

void EdgeDetectionOptions::buildContrastBox()
{
    contrastBox_ = new QGroupBox(Contrast.text(), this);
    contrastBox_->setWhatsThis(helpOn(
        Contrast.text(), tr("<p>Sets the minimum color difference required to identify an edge.</p><p>Choose "
                            "<b>Low</b> when the object is close in color to its background, <b>High</b> "
                            "when it stands out clearly, and <b>Medium</b> for most images.</p>")));
    // The ids are the `EDOs` values themselves, so `contrastChanged` receives one of them without
    // any mapping. The names are only marked for translation here, because `addChoices` needs them
    // untranslated as well; the tool tips are translated at once.
    contrastChoices_ = addChoices(
        contrastBox_, Contrast.source,
        {{EDOs::HighContrast, QT_TR_NOOP("High"), tr("Find only high contrasting edges")},
         {EDOs::MediumContrast, QT_TR_NOOP("Medium"), tr("Find normal or greater contrasting edges")},
         {EDOs::LowContrast, QT_TR_NOOP("Low"), tr("Find low contrasting edges")}},
        EDOs::MediumContrast);
    // `idClicked` comes from clicks and not from `setChecked`, so checking a button from code does
    // not call the slot. The sliders' `valueChanged` makes no such distinction.
    connect(contrastChoices_, &QButtonGroup::idClicked, this, &EdgeDetectionOptions::contrastChanged);
}

void EdgeDetectionOptions::buildTextureBox()
{
    textureBox_ = new QGroupBox(Texture.text(), this);
    textureBox_->setWhatsThis(
        helpOn(Texture.text(), tr("<p>Sets texture recognition.</p><p><b>Fine</b> finds small variations in "
                                  "texture, such as the weave of a fabric. <b>Coarse</b> passes over them, "
                                  "so that a lawn or a gravel path counts as one object.</p>")));
    // The settings go under "Filtering" and not under the caption, unlike those of the contrast
    // box. Using the caption instead would move them to another name.
    textureChoices_ =
        addChoices(textureBox_, "Filtering",
                   {{EDOs::CoarseTexture, QT_TR_NOOP("Coarse"), tr("Find only large variations in texture")},
                    {EDOs::MediumTexture, QT_TR_NOOP("Medium"), tr("Find moderate variations in texture")},
                    {EDOs::FineTexture, QT_TR_NOOP("Fine"), tr("Find small variations in texture")}},
                   EDOs::MediumTexture);
    connect(textureChoices_, &QButtonGroup::idClicked, this, &EdgeDetectionOptions::textureFilterChanged);
}

// Makes one radio button, with a setting of its own, for each choice. For the contrast box with
// `MediumContrast` as default, "High" and "Low" are passed false and "Medium" true, all under
// "EdgeDetectionOptions/Edge Contrast". The group is exclusive, as `QButtonGroup` is by default,
// and belongs to the box.
QButtonGroup* EdgeDetectionOptions::addChoices(QGroupBox* box, const QString& settingsGroup,
                                               std::initializer_list<Choice> choices, int defaultId)
{
    auto* group = new QButtonGroup(box);
    auto* row = new QHBoxLayout;
    for (const Choice& choice : choices) {
        auto* button = persistence_.newControl<QRadioButton>(SettingsGroup + '/' + settingsGroup, choice.name,
                                                             choice.id == defaultId);
        // The same string names the setting untranslated above and is translated only for display,
        // so the setting's name does not depend on the language.
        button->setText(tr(choice.name));
        button->setToolTip(choice.toolTip);
        // Ids must differ within a box, and -1 is not available: `QButtonGroup` takes it as a
        // request to assign an id itself.
        group->addButton(button, choice.id);
        row->addWidget(button, 0, Qt::AlignJustify);
    }
    setGroupLayout(box, row);
    return group;
}

// Runs only when framed and without `applyAtOnce_`. In the other cases the four button pointers
// stay null, so code that uses them has to check.
QLayout* EdgeDetectionOptions::buildButtonRow()
{
    defaultsButton_ =
        newButton(tr("Defaults"), tr("Restore defaults for this image"),
                  tr("<p>Restore the <b>Edge Finding</b> settings to their original values.</p>"),
                  &EdgeDetectionOptions::setDefaultsSlot);
    revertButton_ = newButton(tr("Revert"), tr("Revert to settings last applied"),
                              tr("<p>Revert the <b>Edge Finding</b> settings to the last settings you "
                                 "applied in the workspace.</p>"),
                              &EdgeDetectionOptions::revertValuesSlot);
    applyButton_ =
        newButton(tr("Apply"), tr("Apply settings to Workspace"),
                  tr("<p>Apply the current <b>Edge Finding</b> settings and re-analyze the image.</p>"),
                  &EdgeDetectionOptions::applyValuesSlot);
    // Must come before the row is filled, which adds `advancedToggle_`.
    buildAdvancedToggle();

    auto* row = new QHBoxLayout;
    row->setContentsMargins({});
    // The three text buttons have the same stretch and share the spare width, while the toggle has
    // none.
    row->addWidget(defaultsButton_, 1);
    row->addWidget(revertButton_, 1);
    row->addSpacing(GapBeforeApply);
    row->addWidget(applyButton_, 1);
    row->addSpacing(GapAroundLine);
    row->addWidget(WkTool::newVerticalLine(QFrame::Sunken));
    row->addSpacing(GapAroundLine);
    row->addWidget(advancedToggle_);
    return row;
}

// The button's text doubles as the subject of its help. `slot` takes no argument, so the checked
// state that `clicked` carries is dropped. The button has no parent until its row is placed in a
// layout.
QAbstractButton* EdgeDetectionOptions::newButton(const QString& text, const QString& toolTip,
                                                 const QString& help, void (EdgeDetectionOptions::*slot)())
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setHelp(button, toolTip, helpOn(text, help));
    connect(button, &QToolButton::clicked, this, slot);
    return button;
}

// Leaves the toggle without icon and tool tip. `showAdvanced` supplies both, which is why `build`
// calls it after the button row.
void EdgeDetectionOptions::buildAdvancedToggle()
{
    // Held by its own type first, because `setAutoRaise` belongs to `QToolButton` and the member
    // is only a `QAbstractButton`.
    auto* toggle = new ToolPaletteButton;
    toggle->setAutoRaise(true);
    toggle->setWhatsThis(
        helpOn(tr("Advanced"), tr("<p>These options rarely need to be altered for normal images, but are "
                                  "very useful in certain circumstances.</p>")));
    connect(toggle, &QToolButton::clicked, this, &EdgeDetectionOptions::toggleAdvanced);
    advancedToggle_ = toggle;
}

// Only visibility changes: the hidden choices keep their state.
void EdgeDetectionOptions::showAdvanced(bool show)
{
    contrastBox_->setVisible(show);
    textureBox_->setVisible(show);
    // `build` calls this in every mode, and without a button row there is no toggle to update.
    if (!advancedToggle_)
        return;
    // Icon and tool tip tell what the next click will do, not the present state: while the boxes
    // are shown, they offer to hide them.
    advancedToggle_->setIcon(
        QIcon(show ? ":/images/2arrow-hide-icon-16x16.png" : ":/images/2arrow-show-icon-16x16.png"));
    advancedToggle_->setToolTip(show ? tr("Hide the advanced options") : tr("Show the advanced options"));
}
