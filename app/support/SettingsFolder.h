#pragma once

#include <QString>

/// The toolkit keeps this user's settings in the folder that XDG_CONFIG_HOME names, or in HOME's ".config",
/// and finds it by a name that it reads as text: where those bytes are no text, it would read and write
/// the settings in another folder, made beside the user's, and every setting would seem lost. Such a folder
/// is opened here by its own bytes, made where it is missing, and the settings are kept in it for the run.
/// Call it before any setting is read. Answers, in words for the user, why the settings are not kept where
/// the user keeps them; empty where they are.
QString keepSettingsInTheirFolder();
