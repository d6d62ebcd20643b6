#pragma once

#include "app/window/Dice.h"
#include "app/window/Hands.h"

#include <QDir>
#include <QObject>

#include <utility>

class QAction;
class QDialog;
class QFileDialog;
class WkSubWindow;

/// Someone who does anything at all to the main window, but only what a mouse and a keyboard can do. While
/// they live they answer every dialog and pop-up at random. All that they do is written to standard output.
class RandomUser : public QObject {
public:
    /// Fills `folder` with the pictures to be opened. Everything is saved there too.
    RandomUser(Dice& dice, const QDir& folder);

    /// One move. A gesture takes several, so that anything may come between its beginning and its end.
    void step();
    /// Lets go of all keys and buttons.
    void letGo();
    bool isButtonDown() const { return hands_.isButtonDown(); }
    /// What may still reach the window while a file is written or read: input, which waits for the end, a
    /// file that the system asks the editor to open, and a close from the window manager.
    void interruptWrite();
    /// Whether the window manager closed the window during a write since the last call. The close goes on
    /// once the window is free.
    bool takeCloseDuringWrite() { return std::exchange(closedDuringWrite_, false); }

    static void note(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The moves
    void stroke();
    void pressOnCanvas();
    void movePointer();
    void releaseButton();
    void clickCorners();
    void doubleClickCanvas();
    void openContextMenu();
    void turnWheel();
    void typeKey();
    void holdKey();
    void chooseTool();
    void chooseEdit();
    void chooseAnyAction();
    void pastePicture();
    void openFile();
    void chooseFileDoor();
    void changeResolution();
    void useAnyControl();
    void workOnPatch();
    void workOnColours();

    void choose(QAction* action);
    void chooseOneOf(const QList<QAction*>& actions);
    void workIn(WkSubWindow& panel);
    void useControlAmong(const QWidgetList& widgets);
    QPoint pointOnCanvas();
    QPoint pointToPress();

    void answerPopup(QWidget& popup);
    void answerDialog(QDialog& dialog);
    void answerFileDialog(QFileDialog& dialog);

    Dice& dice_;
    Hands hands_;
    QDir folder_;
    QStringList pictures_;
    /// While a file is written no menu opens, and only keys choose.
    bool writing_ = false;
    bool closedDuringWrite_ = false;
};
