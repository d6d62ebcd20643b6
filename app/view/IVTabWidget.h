#pragma once

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

/// A tab bar above a stack of pages. Unlike QTabWidget it leaves linking the two to its owner, so that
/// several tabs can share a page.
class IVTabWidget : public QWidget {
public:
    explicit IVTabWidget(QWidget* parent) : QWidget(parent), tabBar_(new QTabBar), pages_(new QStackedWidget)
    {
        tabBar_->setExpanding(false);
        tabBar_->setDrawBase(false);
        pages_->setFrameShape(QFrame::StyledPanel);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins({});
        layout->setSpacing(0);
        layout->addWidget(tabBar_);
        layout->addWidget(pages_, 1);
    }

    QTabBar* tabBar() const { return tabBar_; }
    QStackedWidget* pages() const { return pages_; }

private:
    QTabBar* tabBar_;
    QStackedWidget* pages_;
};
