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

    /// Looks for crash reports, updates and news.
    virtual void runStartUpChecks() {}
};
