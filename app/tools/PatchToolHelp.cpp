/*
 * Builds the rich-text help shared by the patch tools: fixed paragraphs on when and why to use
 * patches, wrapped around the caller's own two texts.
 */
#include "tools/PatchToolHelp.h"

#include "support/HelpLinks.h"
#include "tools/WkTool.h"

QString patchToolHelp(const QString& creates, const QString& handling)
{
    // arg() binds only to this first string, so a percent sign in `handling` is never taken for a
    // placeholder.
    return WkTool::tr("<p>Use Patches where difficult mask selection and complex blending requirements are "
                      "needed. %1</p>")
               .arg(creates) +
           WkTool::tr("<p>Use Patches to:</p><ul><li>Apply a different set of <b>Edge Finding</b> and "
                      "<b>Edge Blending</b> options.</li><li>Allow the <b>Color Workspace</b> to analyze and "
                      "mask the area.</li><li>Constrain the actions of the masking brushes.</li><li>Protect "
                      "mask selections.</li></ul>") +
           handling +
           WkTool::tr("<p><b><i>Consider:</i></b> Using Patches only after you have attempted the first pass "
                      "of your cut-out using brushes.</p>") +
           learnMoreParagraph(HelpPage::Patches);
}
