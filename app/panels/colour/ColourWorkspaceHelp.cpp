// The What's This texts of the colour workspace panel.

#include "panels/colour/AxisWidget.h"
#include "panels/colour/ColourWorkspaceForm.h"
#include "support/HelpLinks.h"

#include <QAbstractButton>
#include <QSlider>

namespace {

// Sets one text on several widgets, so that a control and its companion give the same answer. The
// caller passes a string that is already translated; the link paragraph is added here, so the
// texts themselves must not contain it.
void explain(const QList<QWidget*>& widgets, const QString& html)
{
    for (QWidget* widget : widgets)
        widget->setWhatsThis(html + learnMoreParagraph(HelpPage::ColourWorkspace));
}

// Drops the status of each entry and keeps the order. The new list is needed because explain takes
// plain widgets, and a list of structs does not convert to that.
QList<QWidget*> buttonsOf(const QList<Ui::ColourWorkspace::StatusButton>& group)
{
    QList<QWidget*> buttons;
    for (const auto& member : group)
        buttons << member.button;
    return buttons;
}

} // namespace

// Needs setupUi to have run, since the pointers are null and the button lists empty before it. The
// strings are looked up under the ColourWorkspace context declared in the class, and an edited
// string no longer matches its existing translation.
void Ui::ColourWorkspace::setHelpTexts(QWidget* panel) const
{
    // This text sits on the outer window. Qt passes a What's This request up to the parent when a
    // widget has no text, so controls without their own, such as the automatic blend checkbox, are
    // answered from here. Adjacent literals are joined as they stand, so a space at the edge of a
    // piece must be kept.
    explain({panel},
            tr("<p><b>Color Workspace</b></p><p>Displays colors from the Patch or whole image. This is a"
               " useful tool for making fine mask selections.</p><p>To make a selection in the Color "
               "Workspace, click and drag over the area of interest. The selection will be highlighted "
               "in yellow in the Color Workspace <b><i>and</i></b> in the image. To add further "
               "selections hold down the <b>Shift</b> key while dragging the mouse, to subtract from "
               "selections hold down <b>Alt</b> while dragging the mouse.</p><p>Assign your selection to"
               " a Mask by clicking the appropriate &lsquo;mask bucket&rsquo; "
               "icon.</p><p><b><i>Consider:</i></b> For very fine selections, consider moving the Color "
               "Workspace <b>Resolution</b> slider to &lsquo;Fine&rsquo;. Also remember to check that "
               "you have the right <b>Views</b> open&mdash;e.g., to see colors that have not been "
               "assigned a mask, make sure the <b>Unassigned View</b> icon is turned on.</p>"));
    // The four buckets share this text. The list names the three that add a mask, in the order of
    // the column, and the note covers the one below the dividing line.
    explain(buttonsOf(buckets),
            tr("<p><b>Assign to Masks</b></p><p>Having made a selection(s) in the <b>Color "
               "Workspace</b>, assign your selection to a Mask using the &lsquo;bucket&rsquo; icons "
               "below:</p><ul><li> Add <b>Keep Mask</b> to selection.</li><li> Add <b>Delete Mask</b> to"
               " selection.</li><li> Add <b>Blend Mask</b> to selection.</li></ul><p><b><i>Note:</i></b>"
               " Below the above &lsquo;bucket&rsquo; icons in the Color Workspace there is a "
               "&lsquo;blank&rsquo; bucket. Use this to clear all masks from a selection in the Color "
               "Workspace.</p>"));
    // Only the slider gets this text. The labels beside it have none of their own and fall back on
    // the panel's.
    explain({colourBits},
            tr("<p><b>Resolution</b></p><p>When working on intricate areas needing more precise masking,"
               " move the slider to the right (towards &lsquo;Fine&rsquo;). This will produce more "
               "detail within the histogram / 2D color chart.<p><p>Moving the slider in the other "
               "direction has the opposite effect. &lsquo;Coarse&rsquo; settings are best for less "
               "complicated images or those where the distinction between foreground and background are "
               "more obvious.</p>"));
    // The list follows the order in which createViewButtons makes the eyes: no mask, Keep, Delete,
    // Blend. A new or moved button needs the same change here.
    explain(buttonsOf(viewButtons),
            tr("<p><b>View from Masks</b></p><p>Control what masks(either in a Patch or for full image) "
               "are shown in the Color Workspace. All of the options below may be viewed "
               "together.</p><ul><li> View areas with no mask assigned.</li><li> View areas assigned to "
               "<b>Keep Mask</b>.</li><li> View areas assigned to <b>Delete Mask</b>.</li><li> View "
               "areas assigned to <b>Blend Mask</b>.</li></ul>"));
    // Both mode buttons explain both modes, as the choice is only clear from the comparison.
    explain({histogramMode, colourMapMode},
            tr("<p><b>Mode</b></p><p><b>Histogram:</b> Maps selected area along horizontal axis "
               "(Photoshop behavior) in vertical columns. The map is divided into small ranges. "
               "Selections in Histogram mode are made by selecting columns along the horizontal axis "
               "(Photoshop behaviour).</p><p><b>2D Color Map:</b> Maps selected area&rsquo;s color "
               "properties on both the horizontal and vertical axes. Selections in the 2D Color Map mode"
               " are made by clicking and dragging a marquee over the area of interest.</p><p>Each "
               "selection will be highlighted in yellow in the Color Workspace <b><i>and</i></b> in the "
               "image. To add to selections hold down the <b>Shift</b> key while dragging the mouse, to "
               "subtract hold down <b>Alt</b> while dragging the mouse.</p><p>Assign your selection to a"
               " Mask by clicking the appropriate &lsquo;mask bucket&rsquo; "
               "icon.</p><p><b><i>Consider:</i></b> For very fine selections moving the <b>Color "
               "Workspace Resolution</b> slider to fine.</p>"));
    // The axis and its chooser share a text. The remark that one axis may change the other
    // describes companionOf: a channel picked here stays, and the vertical one is replaced if the
    // pair is not accepted, for instance by green when red was picked.
    explain({horizontalAxis, horizontalAxisChooser},
            tr("<p><b>Horizontal Axis</b></p><p>You can select a property to show on the <b>Graph "
               "Horizontal</b> axis using the drop down menu.</p><p>The following properties can be "
               "mapped: Red, Green, Blue color component, Hue, Lightness and "
               "Saturation.</p><p><b><i>Consider:</i></b> In <b>2D Map Mode</b> you cannot map the same "
               "property on both <b>Graph</b> axes&mdash;changing one will occasionally change the "
               "other. In <b>Histogram Mode</b> the vertical <b>Graph</b> axis always shows "
               "frequency.</p>"));
    // Mirrors the horizontal text, and the closing advice is the same in both, so a change to one
    // belongs in the other. Here the picked channel stays vertical and the horizontal one may give
    // way. The chooser works in either mode, so a channel set during histogram mode is kept by the
    // display.
    explain({verticalAxis, verticalAxisChooser},
            tr("<p><b>Vertical Axis</b></p><p>You can select a property to show on the <b>Graph "
               "Vertical</b> axis using the drop down menu.</p><p>The following properties can be "
               "mapped: Red, Green, Blue color component, Hue, Lightness and "
               "Saturation.</p><p><b><i>Consider:</i></b> In <b>2D Map Mode</b> you cannot map the same "
               "property on both <b>Graph</b> axes&mdash;changing one will occasionally change the "
               "other. In <b>Histogram Mode</b> the vertical <b>Graph</b> axis always shows "
               "frequency.</p>"));
}
