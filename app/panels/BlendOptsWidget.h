#pragma once

#include "panels/OptionPersistence.h"

#include <QObjectCleanupHandler>
#include <QVariant>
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

    /// Lives for one change of the user's. If the change has left the image's or any patch's options
    /// otherwise than it found them, the document has unsaved work, and the preview goes. What the program
    /// writes, such as the rounding of `load`, is no such change.
    class UserEdit {
    public:
        UserEdit();
        ~UserEdit();
        UserEdit(const UserEdit&) = delete;
        UserEdit& operator=(const UserEdit&) = delete;

    private:
        static QVariantList everyOptions();
        QVariantList before_;
    };

    /// For what the panel makes but may leave outside its layout.
    QObjectCleanupHandler cleanup_;
    /// After `cleanup_`, so that it goes before any control does.
    OptionPersistence persistence_;
};
