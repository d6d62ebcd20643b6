#pragma once

#include "support/HostSlot.h"

#include <QString>

class QAbstractSlider;
class WkRegion;

/// What the document needs of the window, the tools and the panels above it. The answers given here hold
/// while no host is installed.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;

    static DocumentHost& current() { return HostSlot<DocumentHost>::get(); }
    /// Null uninstalls. The caller keeps `host` alive until then.
    static void install(DocumentHost* host) { HostSlot<DocumentHost>::install(host); }

    /// The main window is disabled while the document waits for the engine to come free.
    virtual void setWindowEnabled(bool) {}
    virtual void showWorkspaceTab() {}
    virtual void showCutoutTab() {}

    /// The brushes' diameter in working pixels. The setters clamp what they are given.
    virtual int brushSize() const { return 10; }
    virtual void setBrushSize(int) {}
    /// The brushes' tolerance, 0 to 7.
    virtual int brushStrength() const { return 0; }
    /// The largest hole that cleaning fills.
    virtual int cleanStrength() const { return 1; }
    virtual void setCleanStrength(int) {}
    /// Has the preview tool render and show the cut-out inside the patch.
    virtual void previewRegion(WkRegion*) {}
    /// Ends a drag of a patch or a forced edge that is still under way, so that the document holds the object
    /// where the canvas shows it.
    virtual void finishDrag() {}

    virtual void setTipHtml(const QString&) {}
    virtual void setTipPlainText(const QString&) {}
    /// Tells the user, in plain text, that something they asked for did not happen and why.
    virtual void reportFailure(const QString&) {}

    virtual bool isShowVectorEdgesChecked() const { return false; }
    /// 0 to 1.
    virtual double maskOpacity() const { return 0.5; }
    virtual QAbstractSlider* opacitySlider() const { return nullptr; }
};

/// The width of the pen that draws brush strokes.
inline double currentBrushSizeF()
{
    return DocumentHost::current().brushSize();
}
