#pragma once

#include "shell/OvApp.h"

class HandOff;

/// The application as a process of its own, started by the user or by a host editor's plug-in. In the
/// second case it holds the host's picture from before the window opens until after it has gone.
class OvAppStandAlone : public OvApp {
public:
    OvAppStandAlone(CommandLine commandLine, int& argc, char** argv);
    ~OvAppStandAlone() override;

    /// First takes over the host's pixels. Throws `HostError` when they are not to be had, or the cut-out
    /// could not go back.
    bool init() override;

    /// After `exec`: throws when the user's last Save and Apply could not hand the cut-out back, which is why
    /// the destructor does not do it: `std::bad_alloc` when memory ran out, otherwise `HostError` with the
    /// reason.
    void requireHandedBack() const;

    OvSourceImage* hostInputImage() const override;
    OvSourceImage* hostOutputImage() const override;
    QString questionBeforeApplying() const override;
    QString applyToHost() override;

private:
    std::unique_ptr<HandOff> handOff_;
};
