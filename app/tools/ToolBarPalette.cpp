/*
 * Fills a tool bar with the entries that belong to the current view tab, and resumes a tool when
 * the tab changes. items_ keeps the entries of all tabs, shown or not, and refill() rebuilds the
 * bar from it. Separators are made anew each time, while entry actions and caption labels are
 * reused. lastUsed_ points into items_, so an entry must be forgotten there before it is erased.
 */
#include "tools/ToolBarPalette.h"

#include "tools/NoTool.h"

#include <QLabel>
#include <QWidgetAction>

#include <algorithm>
#include <utility>

// Works on a plain QWidget, whose removeAction() is not virtual, so clearing the bar does not
// reach ToolBarPalette::removeAction() and the entries survive.
void removeAllActions(QWidget* widget)
{
    while (!widget->actions().isEmpty())
        widget->removeAction(widget->actions().constFirst());
}

ToolBarPalette::ToolBarPalette(QWidget* parent) : QToolBar(parent) {}

ToolBarPalette::~ToolBarPalette()
{
    // The bar's own actions are destroyed after the entries.
    for (QAction* child : findChildren<QAction*>())
        disconnect(child, &QObject::destroyed, this, &ToolBarPalette::actionDestroyed);
}

void ToolBarPalette::addTool(WkTool* tool, const QString& caption, bool separatorBefore)
{
    addItem({.tool = tool, .caption = caption, .separatorBefore = separatorBefore});
}

void ToolBarPalette::addAction(QAction* action, ViewTabs tabs, const QString& caption, bool separatorBefore)
{
    addItem({.action = action, .viewTabs = tabs, .caption = caption, .separatorBefore = separatorBefore});
}

void ToolBarPalette::addWidget(QWidget* widget, ViewTabs tabs, const QString& caption, bool separatorBefore)
{
    auto* action = new QWidgetAction(this);
    action->setDefaultWidget(widget);
    addAction(action, tabs, caption, separatorBefore);
}

void ToolBarPalette::addItem(ActionItem item)
{
    // From here on `action` is what the bar shows, for tools as well, and dropItem() finds the
    // entry by it.
    item.action = item.shownAction();
    if (!item.action)
        return;
    connect(item.action, &QObject::destroyed, this, &ToolBarPalette::actionDestroyed);
    // Shown before it is moved into the list, so that a caption action created on the way goes
    // along.
    if (item.isShownIn(currentViewTab_))
        showItem(item);
    items_.push_back(std::move(item));
}

void ToolBarPalette::showItem(ActionItem& item)
{
    if (currentViewTab_ == ViewTab::Workspace && !item.caption.isEmpty())
        showCaption(item);
    // The qualified call is needed: the class's own addAction() would record a new entry instead.
    QWidget::addAction(item.shownAction());
    if (item.separatorBefore)
        separators_.append(insertSeparator(item.shownAction()));
}

void ToolBarPalette::showCaption(ActionItem& item)
{
    if (!actions().isEmpty())
        separators_.append(addSeparator());
    if (item.labelAction) {
        QWidget::addAction(item.labelAction);
        return;
    }
    auto* label = new QLabel(item.caption);
    label->setAlignment(Qt::AlignCenter);
    item.labelAction = QToolBar::addWidget(label);
}

ToolBarPalette::ActionItem* ToolBarPalette::currentToolItem()
{
    // An entry without a tool would match a null current tool, so the caller checks for one first.
    const auto found = std::ranges::find_if(
        items_, [](const ActionItem& item) { return item.tool == WkTool::currentTool(); });
    return found == items_.end() ? nullptr : &*found;
}

void ToolBarPalette::viewChanged(ViewTab tab)
{
    // Must run before the tab changes, since it files the tool under the tab being left.
    rememberCurrentTool();
    currentViewTab_ = tab;
    refill();

    const WkTool* tool = WkTool::currentTool();
    if (QAction* action = actionToResume())
        action->trigger();
    else if (tool && !tool->allowedViewTabs().testAnyFlag(tab) && NoTool::instance())
        NoTool::instance()->installSlot();
}

void ToolBarPalette::rememberCurrentTool()
{
    const WkTool* tool = WkTool::currentTool();
    lastUsed_[currentViewTab_] = tool && tool != NoTool::instance() ? currentToolItem() : nullptr;
}

void ToolBarPalette::refill()
{
    removeAllActions(this);
    qDeleteAll(std::exchange(separators_, {}));
    for (ActionItem& item : items_) {
        if (item.isShownIn(currentViewTab_))
            showItem(item);
    }
}

QAction* ToolBarPalette::actionToResume()
{
    // A tab not visited before yields null here, and the first enabled entry shown in it is taken
    // instead.
    const ActionItem* remembered = lastUsed_[currentViewTab_];
    if (remembered && remembered->isShownIn(currentViewTab_))
        return remembered->shownAction();
    for (const ActionItem& item : items_) {
        if (item.isShownIn(currentViewTab_) && item.shownAction()->isEnabled())
            return item.shownAction();
    }
    return nullptr;
}

void ToolBarPalette::removeAction(QAction* action)
{
    QWidget::removeAction(action);
    dropItem(action);
}

/// By now the entry's guarded pointer to the action is null.
void ToolBarPalette::actionDestroyed()
{
    dropItem(nullptr);
}

void ToolBarPalette::dropItem(const QAction* action)
{
    // With null, this finds an entry whose action has been destroyed.
    const auto found = std::ranges::find_if(
        items_, [action](const ActionItem& item) { return item.action.data() == action; });
    if (found == items_.end())
        return;
    std::erase_if(lastUsed_, [&](const auto& memory) { return memory.second == &*found; });
    delete found->labelAction;
    items_.erase(found);
}
