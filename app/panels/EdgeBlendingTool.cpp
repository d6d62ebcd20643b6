/*
 * Builds an options page from the parts of a hidden `CommonBlendOptsWidget`. That widget is made
 * without a layout of its own, so its width and ratio parts are set in the page's row, while the
 * widget itself keeps handling their input and the tool's two signals, writing to the image's
 * record.
 */
#include "panels/EdgeBlendingTool.h"

#include "support/HelpLinks.h"
#include "tools/ToolOptions.h"

#include <QBoxLayout>

EdgeBlendingTool::EdgeBlendingTool(const ToolPlacement& placement)
    : WkTool({"Edge Blending Options", tr("Edge Blending Options"), QIcon(":/images/tool_edge_blending.png"),
              tr("O"),
              tr("<p>Use to change the width and type of edge blending.</p>") +
                  learnMoreParagraph(HelpPage::EdgeBlending)},
             placement)
{
    setOptionsWidget(createOptionsPage());
}

QWidget* EdgeBlendingTool::createOptionsPage()
{
    auto* page = new QWidget;
    page->setObjectName("Edge Blending Tool Options");

    // As the page's first child it is deleted before the controls that it lends to the page.
    auto* blending = new CommonBlendOptsWidget(/*persist*/ true, /*imageWide*/ true, /*selfLayout*/ false);
    blending->setParent(page);
    // No layout holds the widget itself, so it would otherwise appear with the page, on top of the
    // row.
    blending->hide();
    connect(this, &EdgeBlendingTool::setAutoBlueWidthToChoiceSignal, blending,
            &CommonBlendOptsWidget::setAutoBlueWidthToChoice);
    connect(this, &EdgeBlendingTool::setBinaryBlendRatioSignal, blending,
            &CommonBlendOptsWidget::setBinaryBlendRatio);

    QHBoxLayout* row = newOptionsRow(page);
    row->addWidget(blending->widthWidget());
    row->addWidget(newVerticalLine());
    row->addWidget(blending->ratioWidget());
    row->addStretch(1);
    return page;
}
