#pragma once

#include <QString>

#include <cstddef>

class QWidget;

/// The bytes of the contents of a file dialog as it opens, at one device pixel a pixel: about 620 by 415.
constexpr std::size_t FileDialogFrameBytes = std::size_t(1) << 20;

/// How many files a file dialog opens as it lists a folder: the toolkit's thread that learns the details of
/// the entries, the folder itself, and what watches it for change. The toolkit ends the run with a signal
/// where that thread may open none.
constexpr int descriptorsForAFileDialog = 3;

/// What a file dialog that opens at `start`, a folder or a file in one, holds beside its frame and its box:
/// the toolkit's record of each entry that it lists in that folder. An empty `start` is the working folder,
/// where the toolkit opens such a dialog.
std::size_t fileDialogContentsBytes(const QString& start);

// The toolkit's dialogs that ask for a file to open, a name to save under or a folder, but for what they tell
// of the files in the folder: each file's type is told by its suffix, and its icon is the plain one of a
// file. Otherwise the dialog reads each file there, and the entries of the system's register of types, to
// learn what each holds, in allocations that the toolkit does not check: one that found no room, as the work
// of a large picture left little, ended the run inside the dialog, unsaved work and all.

// A dialog that finds no room for its window is not shown: the user is told, in the words of `task`, what
// could not be done for lack of memory, as the look for its room before it tells.

/// The name to save under, or empty where the user cancelled. `filter` is updated to the filter chosen.
QString askForFileToSave(QWidget* parent, const QString& task, const QString& title,
                         const QString& suggestion, const QString& filters, QString* filter = nullptr);

/// The file to open, or empty where the user cancelled. `filter` is updated to the filter chosen.
QString askForFileToOpen(QWidget* parent, const QString& task, const QString& title, const QString& folder,
                         const QString& filters, QString* filter = nullptr);

/// The folder chosen, or empty where the user cancelled. An empty `start` is the working folder.
QString askForFolder(QWidget* parent, const QString& task, const QString& title = {},
                     const QString& start = {});
