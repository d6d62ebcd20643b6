#include "widgets/FakeDock.h"

#include "widgets/WkSubWindow.h"

#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/// So far above the trailing stretch that resizable panels take all the spare height.
constexpr int resizablePanelStretch = 10000;

} // namespace

FakeDock::FakeDock(QSplitter* splitter)
    : QWidget(splitter), layout_(new QVBoxLayout(this)), splitter_(splitter)
{
    layout_->setContentsMargins({});
    layout_->setSpacing(0); // The panels' own margins and title bands part them.
    layout_->addStretch(1);
    hide();
}

void FakeDock::addPanel(WkSubWindow* panel)
{
    if (layout_->indexOf(panel) < 0) {
        layout_->insertWidget(layout_->count() - 1, panel, panel->isResizable() ? resizablePanelStretch : 0);
        // Queued, so that the showing or hiding is over when the column looks.
        connect(panel, &WkSubWindow::visibilityChanged, this, &FakeDock::childVisibilityChanged,
                Qt::QueuedConnection);
    }
    if (panel->isVisibleTo(this))
        show();
}

void FakeDock::removePanel(WkSubWindow* panel)
{
    layout_->removeWidget(panel);
    disconnect(panel, &WkSubWindow::visibilityChanged, this, &FakeDock::childVisibilityChanged);
    if (layout_->count() == 1)
        hide();
}

void FakeDock::childVisibilityChanged()
{
    bool anyVisible = false;
    int neededWidth = 0;
    for (const WkSubWindow* panel : findChildren<WkSubWindow*>()) {
        if (panel->isVisibleTo(this)) {
            anyVisible = true;
            neededWidth = std::max(neededWidth, panel->minimumSizeHint().width());
        }
    }
    setVisible(anyVisible);
    if (neededWidth > width())
        widenBy(neededWidth - width());
}

void FakeDock::widenBy(int extra)
{
    QList<int> sizes = splitter_ ? splitter_->sizes() : QList<int>();
    if (sizes.size() < 2)
        return;
    sizes[0] -= extra;
    sizes[1] += extra;
    splitter_->setSizes(sizes);
}
