#pragma once

#include "support/ViewTab.h"
#include "tools/WkTool.h"

#include <QAction>
#include <QPointer>
#include <QToolBar>

#include <list>
#include <map>

/// Takes every action off the widget, and deletes none.
void removeAllActions(QWidget* widget);

/// A tool bar that shows the tools, actions and widgets of the current view tab, in the order in which they
/// were added. Coming back to a tab selects the tool that was last used there.
///
/// Its creator connects the image view's `viewTabChanged` to `viewChanged`, and calls that once.
class ToolBarPalette : public QToolBar {
    Q_OBJECT

public:
    struct ActionItem {
        QPointer<WkTool> tool{};
        QPointer<QAction> action{}; ///< For a tool, `addItem` enters the tool's own.
        ViewTabs viewTabs{};        ///< Not read for a tool, which is asked each time.
        QString caption{};          ///< Stands before the action, in the Workspace tab only.
        QPointer<QAction> labelAction{};
        bool separatorBefore = false;

        QAction* shownAction() const { return tool ? tool->action() : action.data(); }
        bool isShownIn(ViewTab tab) const
        {
            return (tool ? tool->allowedViewTabs() : viewTabs).testAnyFlag(tab);
        }
    };

    explicit ToolBarPalette(QWidget* parent = nullptr);
    ~ToolBarPalette() override;

    // An entry lasts until its action is removed or destroyed.
    void addTool(WkTool* tool, const QString& caption = {}, bool separatorBefore = false);
    void addAction(QAction* action, ViewTabs tabs, const QString& caption = {}, bool separatorBefore = false);
    /// Takes ownership of the widget.
    void addWidget(QWidget* widget, ViewTabs tabs, const QString& caption = {}, bool separatorBefore = false);
    void addItem(ActionItem item);

    /// Appends the item to the bar, whatever its tabs, without making an entry of it.
    void showItem(ActionItem& item);
    /// The first entry whose tool is the current tool, or null.
    ActionItem* currentToolItem();

public slots:
    /// Refills the bar, and triggers the entry last used in `tab`, or else the first that is enabled.
    void viewChanged(ViewTab tab);
    void updateView() { viewChanged(currentViewTab_); }
    void removeAction(QAction* action);

private:
    void actionDestroyed();
    void dropItem(const QAction* action);
    void showCaption(ActionItem& item);
    void rememberCurrentTool();
    void refill();
    QAction* actionToResume();

    std::list<ActionItem> items_;
    ViewTab currentViewTab_{}; ///< No tab until the first `viewChanged`.
    std::map<ViewTab, const ActionItem*> lastUsed_;
    QList<QAction*> separators_;
};
