#pragma once

#include <QMetaObject>
#include <QString>

class QMainWindow;
class QWidget;

// What every folder may know of the main window. All of it is harmless while there is none.

/// Called by the main window as it is built. The window is forgotten when it is destroyed.
void setMainFrame(QMainWindow* window);

/// The parent for dialogs and message boxes: the main window, or null.
QWidget* dialogParent();

/// How long a passing remark stays in the status bar.
inline constexpr int BriefStatusMilliseconds = 2000;

/// Shows `text` in the status bar; with 0 milliseconds, until it is cleared or replaced.
void showStatusMessage(const QString& text, int milliseconds = 0);
/// Shows `text` until it is cleared or replaced, and draws the status bar with it at once: for words that
/// are to be in the next frame, before work that the window's thread goes on with.
void showStatusMessageNow(const QString& text);
void clearStatusMessage();
/// Until the connection is broken, shows `text` again wherever the status line would be left empty: as
/// another's words that lasted only a while go, the engine's at the end of its command among them.
QMetaObject::Connection keepStatusMessage(const QString& text);
/// What the status bar shows; empty where there is no window.
QString statusMessage();
