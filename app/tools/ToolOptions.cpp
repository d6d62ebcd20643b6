/*
 * Shows the icon and the options page of whichever tool is handed to `showToolOptions`, and
 * supplies the small layout helpers from which tools build such pages. Pages are added to the
 * stack on first use and stay there, so choosing a tool again only switches pages.
 */
#include "tools/ToolOptions.h"

#include "tools/ToolHost.h"
#include "tools/WkTool.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QStackedWidget>

namespace {

constexpr QSize IconSize(20, 20);
constexpr int GapAfterIcon = 8;
constexpr int RoomAroundControls = 2;

} // namespace

ToolOptions::ToolOptions(QWidget* parent)
    : QWidget(parent), iconLabel_(new QLabel), pages_(new QStackedWidget)
{
    setObjectName("ToolOptions");
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // As tall with an empty page as with a full one, or the canvas would jump when a tool is chosen.
    setMinimumHeight(QSpinBox().sizeHint().height() + 2 * RoomAroundControls);
    pages_->setObjectName("ToolOptionsStackedWidget");

    QHBoxLayout* row = newOptionsRow(this);
    row->setObjectName("ToolOptionsLayout");
    row->addWidget(iconLabel_);
    row->addSpacing(GapAfterIcon);
    row->addWidget(pages_);
}

void ToolOptions::showToolOptions(WkTool* tool)
{
    iconLabel_->setPixmap(tool->action()->icon().pixmap(IconSize, devicePixelRatio()));
    iconLabel_->setToolTip(tr("Current Tool: %1").arg(tool->displayName()));

    QWidget* page = tool->optionsWidget();
    page->setObjectName("ToolOptionsWidget");
    // `indexOf` gives -1 for a page that is not in the stack yet. It has to be added before
    // `setCurrentWidget`, which accepts only pages of the stack.
    if (pages_->indexOf(page) < 0)
        pages_->addWidget(page);
    pages_->setCurrentWidget(page);

    setWindowTitle(tool->displayName());
    ToolHost::current().showActionTip(tool->action());
}

QWidget* emptyOptionsWidget()
{
    // The stack that shows this page becomes its parent and deletes it in the end. The guarded
    // pointer then turns null, and the next call makes a new page.
    static QPointer<QWidget> page;
    if (!page) {
        page = new QWidget;
        newOptionsRow(page)->addStretch();
    }
    return page;
}

QHBoxLayout* newOptionsRow(QWidget* page)
{
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins({});
    return row;
}

QWidget* newLeftAlignedPage(QWidget* content)
{
    auto* page = new QWidget;
    QHBoxLayout* row = newOptionsRow(page);
    row->addWidget(content);
    // The stretch takes all surplus width, so `content` is not pulled wide.
    row->addStretch(1);
    return page;
}

QString toolSettingsGroup(const QString& owner)
{
    return "ToolOptions/" + owner;
}
