#pragma once

#include "widgets/WkSubWindow.h"

/// A panel that plays a demonstration movie. It belongs to a view tab that the image view does not offer.
class VideoTipWindow : public WkSubWindow {
    Q_OBJECT

public:
    VideoTipWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut);

    bool appliesDefaultGeometry() const override { return false; }
    ViewTabs shownInViewTabs() const override;

public slots:
    /// In the system's player. A missing movie or player is not reported.
    void launchVideo();
};
