#pragma once

#include "image/effects/EffectImage.h"
#include "image/effects/EffectsWidget.h"
#include "image/effects/IdentityFilter.h"

#include <QPointer>

/// An image, trimmed to what is not transparent, with the filters on it and the widget that shows them.
class Effects : public QObject {
    Q_OBJECT

public:
    /// The widget leaves `margin` image pixels free around the image.
    explicit Effects(int margin);
    ~Effects() override;

    const EffectImage& input() const { return input_; }
    /// Goes with this object, or with a parent that it has been given.
    EffectsWidget* widget() const { return widget_; }

    /// The filters stay the caller's.
    void addFilterGroup(const QList<ImageFilter*>& filters) { filterGroups_.append(filters); }
    /// The input image's own, then those of the groups.
    QList<IDrawer*> drawers() const;

public slots:
    /// The trimmed image keeps its place as its offset.
    void setInputImage(const QImage& image);

private:
    QList<QList<ImageFilter*>> filterGroups_;
    EffectImage input_;
    IdentityFilter identity_{&input_.image()};
    QPointer<EffectsWidget> widget_;
    int margin_;
};
