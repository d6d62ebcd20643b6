#pragma once

#include "support/HostSlot.h"
#include "support/LaunchMode.h"

#include <QString>

class OvSourceImage;

/// What the main window needs of the application around it. The defaults are a bare stand-alone start.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    static WindowHost& current() { return HostSlot<WindowHost>::get(); }
    /// Null uninstalls. The caller keeps `host` alive until then.
    static void install(WindowHost* host) { HostSlot<WindowHost>::install(host); }

    /// The picture or project that a stand-alone start opens; may be empty.
    virtual QString fileToOpen() const { return {}; }

    /// In a host launch mode, the picture that came and the one that goes back.
    virtual OvSourceImage* hostInputImage() const { return nullptr; }
    virtual OvSourceImage* hostOutputImage() const { return nullptr; }
    virtual void setHostResult(HostResult) {}
    /// What to ask the user before the cut-out goes to the host, such as whether to replace a file that has
    /// changed since it came; empty when there is nothing to ask.
    virtual QString questionBeforeApplying() const { return {}; }
    /// Hands the rendered output image to the host. Empty when it got there, otherwise the reason. Until a
    /// later call succeeds, the run ends as failed.
    virtual QString applyToHost() { return {}; }

    /// Looks for crash reports, updates and news.
    virtual void runStartUpChecks() {}
};
