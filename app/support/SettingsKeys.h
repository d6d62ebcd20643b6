#pragma once

/// Settings that every run of the editor changes, and that runs sharing the settings folder change together.
namespace SettingsKeys {

/// A list of what was opened last, where each run adds to the head of the list as the settings hold it then.
/// Two runs that add within moments of each other each keep what they added.
struct RecentList {
    const char* key;
    int length;       ///< At most.
    bool newestFirst; ///< Else the newest is last, and the oldest go from the head.
};

inline constexpr RecentList recentFiles{"FileHandling/RecentFiles", 5, true};
inline constexpr RecentList recentProjects{"FileHandling/RecentProjects", 5, true};
/// The toolkit's file dialog keeps the folders that it closed in: it reads the last five and adds its own.
inline constexpr RecentList fileDialogHistory{"FileDialog/history", 6, false};

/// The toolkit's file dialog keeps its places, in the order that its user gave them, and writes them whole as
/// it closes: what each run added or took off stays so.
inline constexpr char fileDialogPlaces[] = "FileDialog/shortcuts";

/// The layout of the window and its panels holds only whole: that of the window that closed last.
inline constexpr char layoutVersion[] = "PersistVersion";
inline constexpr char layoutGroup[] = "UI/";

} // namespace SettingsKeys
