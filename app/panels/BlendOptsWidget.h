#pragma once

#include "panels/OptionPersistence.h"

#include <QObjectCleanupHandler>
#include <QWidget>

class QBoxLayout;
struct BlendOpts;

/// The base of the blending panels. They write straight into a blending record and submit nothing: the next
/// stroke or cut-out reads it.
class BlendOptsWidget : public QWidget {
    Q_OBJECT

public:
    /// Builds the controls, once. Where they have restored values of their own, those go into the current
    /// record; otherwise they show the record's.
    void buildAndLoad();

    /// Shows the options, and rounds them to what the controls can show. Null is ignored.
    virtual void load(BlendOpts* options) = 0;
    /// Writes what the controls show into the options. Null is ignored.
    virtual void store(BlendOpts* options) = 0;

protected:
    /// With `persist`, the controls keep their values between runs if the user prefers that.
    explicit BlendOptsWidget(bool persist);

    virtual void build(QBoxLayout* layout) = 0;

    /// The active patch's, or else the image's.
    static BlendOpts& currentOptions();

    /// For what the panel makes but may leave outside its layout.
    QObjectCleanupHandler cleanup_;
    /// After `cleanup_`, so that it goes before any control does.
    OptionPersistence persistence_;
};
