#pragma once

#include "support/WkColor.h"

#include <memory>
#include <vector>

/// The colours that the user can change in Workspace Settings, in the order shown there.
enum class UserColour { KeepMask, DeleteMask, BlendMask, Protection, Outline, ActiveOutline, Highlight };

/// The user's preferences. The switches live in the settings store; the colours reach it when the
/// store is destroyed.
class OvAppPrefsStore {
public:
    /// Made on first use.
    static OvAppPrefsStore* instance();
    static void destroyInstance();

    /// Whether option panels keep their values from one image, and one run, to the next.
    bool persistOptions() const { return persistOptions_; }
    void setPersistOptions(bool persist);

    bool useTabletPressure() const { return useTabletPressure_; }
    void setUseTabletPressure(bool use);

    WkColor& colour(UserColour which) const { return *colours_[static_cast<size_t>(which)]; }

    /// In the order of `UserColour`.
    const std::vector<std::unique_ptr<WkColor>>& colours() const { return colours_; }

private:
    OvAppPrefsStore();

    bool persistOptions_;
    bool useTabletPressure_;
    std::vector<std::unique_ptr<WkColor>> colours_;
};

/// The present value of one of the user's colours.
inline QColor userColour(UserColour which)
{
    return OvAppPrefsStore::instance()->colour(which).colour();
}
