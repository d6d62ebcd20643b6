/*
 * Shows a panel with a single button, whose click runs launchVideo to pass the fixed movie address
 * to openAddress.
 */
#include "widgets/extras/VideoTipWindow.h"

#include "support/HelpLinks.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QUrl>

namespace {
constexpr int VideoViewTab = 8;
constexpr char Movie[] = "file:///System/Library/Compositions/Rollercoaster.mov";
} // namespace

VideoTipWindow::VideoTipWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut)
    : WkSubWindow("Video Tip", tr("Video Tip"), menuOwner, shortcut, parent)
{
    auto* play = new QPushButton(tr("Watch the Video"));
    connect(play, &QPushButton::clicked, this, &VideoTipWindow::launchVideo);
    // Constructing the layout on content installs it there, and addWidget then makes content the
    // button's parent, so neither needs deleting by hand.
    auto* content = new QWidget;
    (new QVBoxLayout(content))->addWidget(play);
    setWidget(content);
}

ViewTabs VideoTipWindow::shownInViewTabs() const
{
    return ViewTabs::fromInt(VideoViewTab);
}

void VideoTipWindow::launchVideo()
{
    openAddress(QUrl(Movie));
}
