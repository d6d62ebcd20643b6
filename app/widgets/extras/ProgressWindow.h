#pragma once

#include "widgets/WkSubWindow.h"

class QActionGroup;

/// The "Cutview Viewer": a square panel, in one of three sizes, that shows the cut-out beside the workspace.
class ProgressWindow : public WkSubWindow {
    Q_OBJECT

public:
    ProgressWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut);

    bool appliesDefaultGeometry() const override { return true; }
    ViewTabs shownInViewTabs() const override { return ViewTab::Workspace; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* createSizeBar();
    QAction* addSizeAction(int side, const QString& picture, const QString& toolTip, const QString& help);
    void sizeActionTriggered(const QAction* action);

    QActionGroup* sizeActions_; ///< Each holds its side, in pixels, as its data.
    QAction* smallAction_ = nullptr;
};
