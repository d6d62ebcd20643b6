/*
 * Builds a row of view controls and passes their changes on. The edges box and the opacity slider
 * report through signals, while the resolution box writes to the model directly and asks for a
 * repaint only if the model's resolution really changed. On construction the resolution goes from
 * box to model when options persist, and from model to box otherwise. A file-level pointer to the
 * panel lets the static functions answer whether or not it exists.
 */
#include "panels/ViewOptions.h"

#include "document/WkModel.h"
#include "panels/PanelParts.h"
#include "support/HelpLinks.h"
#include "support/ProductStrings.h"
#include "tools/WkTool.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSlider>

#include <algorithm>

namespace {

constexpr int RowSpacing = 10;
constexpr int MinOpacity = 26;
constexpr int MaxOpacity = 255;
constexpr int DefaultOpacity = 153;
constexpr double OpacityWithoutPanel = 0.5;

const QString SettingsGroup = QStringLiteral("ViewOptions");

ViewOptions* thePanel = nullptr;

QString ratioText(int divisor)
{
    return QStringLiteral("1:%1").arg(divisor);
}

QString opacityCaption()
{
    return QCoreApplication::translate("OvApp", "Mask Opacity");
}

} // namespace

ViewOptions::ViewOptions(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this))
{
    row_->setSpacing(RowSpacing);
    row_->setContentsMargins({});
    // These calls add to the row as they go, so their order is the order from left to right.
    addShowEdgesBox();
    addWidget(WkTool::newVerticalLine(QFrame::Sunken));
    addOpacityControls();
    addWidget(WkTool::newVerticalLine(QFrame::Sunken));
    addResolutionControls();
    thePanel = this;
}

ViewOptions::~ViewOptions()
{
    thePanel = nullptr;
    // The box is about to store its state, which must be the user's choice.
    setShowVectorEdgesEnabled(true);
}

ViewOptions* ViewOptions::instance()
{
    return thePanel;
}

double ViewOptions::maskOpacity()
{
    if (!thePanel)
        return OpacityWithoutPanel;
    // The slider's lowest value counts as 0, not as 26/255: the default 153 gives 127/229, about
    // 0.55. The cast has to come before the division, which in whole numbers would give 0
    // everywhere below the maximum.
    return static_cast<double>(thePanel->opacitySlider_->value() - MinOpacity) / (MaxOpacity - MinOpacity);
}

void ViewOptions::addWidget(QWidget* widget)
{
    row_->addWidget(widget);
}

void ViewOptions::addShowEdgesBox()
{
    const QString caption = QCoreApplication::translate("OvApp", "Show Object Edges", "[ov3]");
    showEdgesBox_ =
        new PersistentWidget<QCheckBox, bool>(nullptr, SettingsGroup, "Show Object Edges", true, true);
    showEdgesBox_->setText(caption);
    // The three texts go in with a single arg() call, so a percent sign inside one of them cannot
    // be taken for a placeholder.
    setHelp(showEdgesBox_, tr("Show edges found with current Edge Finding settings"),
            tr("<p><b>%1</b> (F2)</p><p>Shows the edges of the objects found in the image.</p><p>Objects "
               "will be flood-filled to their edges when you use the %2. Check / uncheck the tick box to "
               "show / hide the <b>Object Edges</b>. Brushes work in the same manner independently of "
               "whether edges are being shown.</p><p><b><i>Consider:</i></b> Hiding the edges when working "
               "with lots of small objects.</p>%3")
                .arg(caption, tr("<b>Local</b> and <b>Global Brushes</b>"),
                     learnMoreParagraph(HelpPage::ProjectWindow)));
    addWidget(showEdgesBox_);
    // clicked() comes from the user's clicks and not from setChecked(), which is why the two
    // setters below can change the box without emitting anything. Connecting toggled() instead
    // would break that.
    connect(showEdgesBox_, &QCheckBox::clicked, this, &ViewOptions::modified);
    connect(showEdgesBox_, &QCheckBox::clicked, this, &ViewOptions::showVectorEdges);
}

void ViewOptions::addOpacityControls()
{
    auto* slider =
        new PersistentWidget<QSlider, int>(nullptr, SettingsGroup, "Mask Opacity", DefaultOpacity, true);
    setUpSlider(slider, MinOpacity, MaxOpacity);
    slider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    opacitySlider_ = slider;

    // As wide as its longest text, or the slider would shift under the user's hand.
    opacityLabel_ = new QLabel;
    // The maximum gives "100%", the only percentage with three digits. The size hint must be taken
    // while this text is in place, before the next call puts the real value back.
    updateMaskLabel(MaxOpacity);
    opacityLabel_->setMinimumSize(opacityLabel_->sizeHint());
    updateMaskLabel(slider->value());

    const QString help = tr("<p><b>%1</b></p><p>Lower the opacity to allow more of the underlying image to "
                            "show through the mask.</p><p><b><i>Consider:</i></b> Using a nearly opaque mask "
                            "can help you spot unmasked areas.</p>")
                             .arg(opacityCaption()) +
                         learnMoreParagraph(HelpPage::ProjectWindow);
    for (QWidget* control : QList<QWidget*>{opacityLabel_, slider}) {
        setHelp(control, tr("Adjust opacity of mask(s)"), help);
        addWidget(control);
    }
    connect(slider, &QSlider::valueChanged, this, &ViewOptions::updateMaskLabel);
    connect(slider, &QSlider::valueChanged, this, &ViewOptions::opacityChanged);
}

void ViewOptions::addResolutionControls()
{
    const QString title = tr("Workspace Resolution");
    resolutionBox_ = persistence_.newControl<QComboBox>(SettingsGroup, "Workspace Resolution", ratioText(1));
    resolutionBox_->setWindowTitle(title);
    for (QWidget* control : QList<QWidget*>{new QLabel(title + ':'), resolutionBox_}) {
        setHelp(control, title + tr(" (Workspace:Source)"), resolutionHelp(title));
        addWidget(control);
    }
    // Filled before the signal is connected. Clearing the box and adding the first item both
    // change the index, and would otherwise send passing values to the model.
    fillResolutionBox();
    connect(resolutionBox_, &QComboBox::currentIndexChanged, this, &ViewOptions::changeResolutionSlot);
}

void ViewOptions::fillResolutionBox()
{
    // Read now because clear() removes it.
    const QString stored = resolutionBox_->currentText();
    resolutionBox_->clear();
    // The divisor doubles from 1 up to MaxDivisor. It travels with its item as data, from which
    // the two resolution slots work, so neither has to parse the text.
    for (int divisor = 1; divisor <= MaxDivisor; divisor *= 2)
        resolutionBox_->addItem(ratioText(divisor), divisor);

    // With persistence the stored choice decides and the model has to follow. The slot is called
    // by hand because the box is not connected yet. Without persistence the box merely shows what
    // the model has.
    if (persistence_.isOn()) {
        resolutionBox_->setCurrentText(stored);
        changeResolutionSlot();
    } else {
        resolutionBox_->setCurrentText(ratioText(WkModel::theModel()->resolution()));
    }
}

QString ViewOptions::resolutionHelp(const QString& title) const
{
    // One paragraph spans three of the translated pieces: the first opens it and the third, on
    // lower working resolutions, closes it. They must stay together and in this order.
    return "<p><b>" + title + "</b></p>" +
           tr("<p>When loading the image into %1, the Workspace resolution (expressed as a "
              "ratio&mdash;workspace pixels : original image pixels) is set automatically to maintain good "
              "operational speeds.</p><p>")
               .arg(ProductStrings::displayName) +
           tr("This may be manually overridden.") + ' ' +
           tr("A lower working resolution / higher ratio (e.g., 1:4) can speed up many operations, at a "
              "small cost to the accuracy of object finding.</p>") +
           tr("<p><b><i>Consider: </i></b>When loading a very large image, cancel the loading process "
              "immediately and manually adjust the Workspace Resolution. This saves time waiting for the "
              "image to load and then adjusting the resolution.</p>") +
           tr("<p><b><i>Note:</i></b> The final cut-out always retains the resolution of the original image. "
              "If you change the workspace resolution any existing <b>Masks</b> %1 will <b><i>be "
              "deleted</i></b>.</p>")
               .arg(tr("and <b>Patches</b>")) +
           learnMoreParagraph(HelpPage::ProjectWindow);
}

bool ViewOptions::isShowVectorEdgesChecked() const
{
    return showEdgesBox_->isChecked();
}

void ViewOptions::setShowVectorEdges(bool show)
{
    showEdgesBox_->setChecked(show);
}

// The box's own state: the whole window is disabled at times.
bool ViewOptions::isShowEdgesBoxEnabled() const
{
    return showEdgesBox_->isEnabledTo(this);
}

void ViewOptions::setShowVectorEdgesEnabled(bool enable)
{
    // More than a shortcut: a second call to disable would find the box already unchecked and
    // remember that as the user's choice.
    if (enable == isShowEdgesBoxEnabled())
        return;
    if (!enable)
        showEdgesWhenEnabled_ = showEdgesBox_->isChecked();
    // A checked box that is disabled stores true and loses its tick; enabling it brings the tick
    // back. A box that was unchecked stays unchecked through both steps.
    showEdgesBox_->setChecked(enable && showEdgesWhenEnabled_);
    showEdgesBox_->setEnabled(enable);
}

void ViewOptions::setOpacityEnabled(bool enabled)
{
    opacitySlider_->setEnabled(enabled);
    opacityLabel_->setEnabled(enabled);
}

void ViewOptions::updateMaskLabel(int value)
{
    // A whole percentage of 255, rounded down: 26 shows as 10% and 153 as 60%. maskOpacity() uses
    // another scale, which starts at the slider's minimum.
    opacityLabel_->setText(QStringLiteral("%1: %2%").arg(opacityCaption()).arg(value * 100 / MaxOpacity));
}

void ViewOptions::syncResolutionSlot(int, int newDivisor)
{
    // findData() gives -1 for a divisor that is not in the list, and the box then falls back to
    // its first entry, 1:1. Divisor 4 is found at index 2. A change of index runs
    // changeResolutionSlot(), which emits nothing if the model already has that divisor.
    resolutionBox_->setCurrentIndex(std::max(resolutionBox_->findData(newDivisor), 0));
}

void ViewOptions::changeResolutionSlot()
{
    // A change refused sets the box back to the resolution that holds, and changes nothing to show.
    WkModel* model = WkModel::theModel();
    // Must be read before the model is asked to change. If the model has 2 and the box says 4, an
    // accepted change compares 4 with 2 and emits, while a refused one compares 2 with 2 and stays
    // silent.
    const int before = model->resolution();
    model->setResolution(resolutionBox_->currentData().toInt());
    if (model->resolution() != before)
        emit modified();
}
