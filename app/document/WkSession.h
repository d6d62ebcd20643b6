#pragma once

namespace WkSession {

/// What becomes of the current edge-finding values when an engine session has begun.
enum class SettingsPreservation {
    KeepCurrent, ///< They stay, and so do the applied ones: a project brought them.
    TakeEngines, ///< The engine's defaults replace them, unless the user has options persist.
};

/// What the open document was made from.
enum class LoadKind { Nothing, Image, Project };

} // namespace WkSession
