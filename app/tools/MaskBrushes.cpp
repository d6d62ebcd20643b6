/*
 * Defines the mask brushes as a constant table and turns an entry into the ToolIdentity that
 * describes it. An entry combines a target status with a selection mode, and these two also decide
 * which help paragraphs reachHelp adds. The table holds source texts only; translation happens in
 * identity(), so each call uses the translators installed at that time.
 */
#include "tools/MaskBrushes.h"

#include "support/HelpLinks.h"
#include "support/ProductStrings.h"

namespace {

// Four statuses in three modes: exact, local and global. The letter of a shortcut follows the
// status and the modifier follows the mode: none for exact, Shift for local, Ctrl for global.
// QT_TRANSLATE_NOOP only marks a text for extraction. Its context must stay "MaskBrush", the one
// tr() looks in, or the text is shown untranslated. Callers of maskBrushes() see the entries in
// this order, so a new one belongs at its menu position.
constexpr MaskBrush Brushes[] = {
    {QT_TRANSLATE_NOOP("MaskBrush", "Keep Exact Brush"), PxStForeground, PxSelectExact, "K",
     "tool_keep_exact",
     QT_TRANSLATE_NOOP(
         "MaskBrush",
         "<p>Paints a <b>Keep Mask</b> over a precise area that will then remain in the final cut-out.</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Delete Exact Brush"), PxStBackground, PxSelectExact, "D",
     "tool_delete_exact",
     QT_TRANSLATE_NOOP("MaskBrush", "<p>Paints a <b>Delete Mask</b> over a precise area that will then be "
                                    "removed from the final cut-out.</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Blend Exact Brush"), PxStComplex, PxSelectExact, "B",
     "tool_complex_exact",
     QT_TRANSLATE_NOOP(
         "MaskBrush",
         "<p>Paints a <b>Blend Mask</b> over a precise area that will then be blended in the final cut-out. "
         "Blend Mask lies between those areas you want to keep and those you wish to delete.</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Erase Exact Brush"), PxStUnassigned, PxSelectExact, "E",
     "tool_erase_exact",
     QT_TRANSLATE_NOOP("MaskBrush", "<p>Paint over an area of mask you want to erase (i.e., unmask).</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Keep Local Brush"), PxStForeground, PxSelectLocal, "Shift+K",
     "tool_keep_local",
     QT_TRANSLATE_NOOP(
         "MaskBrush",
         "<p>Flood-fills a <b>Keep Mask</b> over objects that will then remain in the final cut-out.</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Delete Local Brush"), PxStBackground, PxSelectLocal, "Shift+D",
     "tool_delete_local",
     QT_TRANSLATE_NOOP("MaskBrush", "<p>Flood-fills a <b>Delete Mask</b> over objects that will then be "
                                    "removed from the final cut-out.</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Blend Local Brush"), PxStComplex, PxSelectLocal, "Shift+B",
     "tool_complex_local",
     QT_TRANSLATE_NOOP(
         "MaskBrush",
         "<p>Flood-fills a <b>Blend Mask</b> over objects that will then be blended in the final cut-out. "
         "Blend Mask lies between those areas you want to keep and those you wish to delete.</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Erase Local Brush"), PxStUnassigned, PxSelectLocal, "Shift+E",
     "tool_erase_local",
     QT_TRANSLATE_NOOP("MaskBrush", "<p>Paint over objects already masked that you want to erase.</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Keep Global Brush"), PxStForeground, PxSelectGlobal, "Ctrl+K",
     "tool_keep_global",
     QT_TRANSLATE_NOOP(
         "MaskBrush",
         "<p>Applies a <b>Keep Mask</b> to objects that will then remain in the final cut-out.</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Delete Global Brush"), PxStBackground, PxSelectGlobal, "Ctrl+D",
     "tool_delete_global",
     QT_TRANSLATE_NOOP(
         "MaskBrush",
         "<p>Applies a <b>Delete Mask</b> to objects that will then be removed from the final cut-out.</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Blend Global Brush"), PxStComplex, PxSelectGlobal, "Ctrl+B",
     "tool_complex_global",
     QT_TRANSLATE_NOOP(
         "MaskBrush",
         "<p>Applies a <b>Blend Mask</b> to objects that will then be blended in the final cut-out. Blend "
         "Mask lies between those areas you want to keep and those you wish to delete.</p>")},
    {QT_TRANSLATE_NOOP("MaskBrush", "Erase Global Brush"), PxStUnassigned, PxSelectGlobal, "Ctrl+E",
     "tool_erase_global",
     QT_TRANSLATE_NOOP("MaskBrush", "<p>Paint over objects already masked that you want to erase.</p>")},
};

QString strengthHelp()
{
    // Qualified because a free function has no tr() of its own; the text lands in the same context
    // as the table's.
    return MaskBrush::tr("<p>The brush <b>Strength</b> determines how similar neighboring objects must be "
                         "for the brush to cover them too.</p>");
}

/// The paragraph on how far the brush's strokes reach.
QString reachHelp(const MaskBrush& brush)
{
    // Exact brushes match neither this test nor the next and reach the code below them.
    if (brush.selectMode == PxSelectLocal)
        return strengthHelp();
    // An erasing brush covers nothing, so it gets its own wording.
    if (brush.selectMode == PxSelectGlobal) {
        return strengthHelp() +
               (brush.targetStatus == PxStUnassigned
                    ? MaskBrush::tr(
                          "<p>The masks of similar objects anywhere in the image are erased too.</p>")
                    : MaskBrush::tr("<p>Similar objects anywhere in the image are covered too.</p>"));
    }
    // Left for the exact brushes: Keep and Delete get the paragraph on automatic blending, Blend
    // and Erase get none.
    if (brush.targetStatus == PxStForeground || brush.targetStatus == PxStBackground) {
        // arg() comes after tr(), since the lookup needs the text with its %1 still in place.
        return MaskBrush::tr("<p>Where <b>Keep</b> and <b>Delete Masks</b> are close to each other, %1 "
                             "assumes the presence of an edge and automatically inserts a <b>Blend Mask</b>. "
                             "The width of the blend mask is determined by the <b>Blend Mask Width</b> "
                             "setting in the <b>Edge Blending</b> panel.</p>")
            .arg(ProductStrings::displayName);
    }
    return {};
}

} // namespace

ToolIdentity MaskBrush::identity() const
{
    // Designated initializers must follow the member order of ToolIdentity. The name stays the
    // same in every language, while displayName varies. For Keep Local Brush the icon is
    // :/images/tool_keep_local.png, and the help is its purpose, the strength paragraph, the
    // advice on protecting masks and the closing link paragraph.
    return {.name = name,
            .displayName = tr(name),
            .icon = QIcon(QStringLiteral(":/images/%1.png").arg(icon)),
            .shortcut = shortcut,
            .helpHtml = tr(purpose) + reachHelp(*this) +
                        tr("<p><b><i>Consider:</i></b> Protecting your existing masks by checking <b>Protect "
                           "Masks</b>.</p>") +
                        learnMoreParagraph(HelpPage::BrushTools)};
}

std::span<const MaskBrush> maskBrushes()
{
    // The table has static storage, so the span and pointers to its entries stay valid while the
    // program runs.
    return Brushes;
}
