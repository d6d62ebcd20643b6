/*
 * Drives the main window with random moves on the canvas, in menus, panels and files, and logs
 * them to standard output. step() draws one move from a table whose weights depend on the model,
 * the mouse button and a write in progress. Dialogs and pop-ups are answered apart from the moves,
 * by an event filter that sets timers, because a move may not return until its dialog is closed.
 * The choices come from one shared Dice, so an added or reordered draw changes the whole run after
 * it.
 */
#include "app/window/RandomUser.h"

#include "app/harness/DocumentFixture.h"
#include "files/FileHandler.h"
#include "panels/RegionalProperties.h"
#include "panels/ViewOptions.h"
#include "panels/colour/ColourDisplay.h"
#include "panels/colour/ColourWorkspace.h"
#include "tools/WkTool.h"
#include "view/WkZoomWidget.h"
#include "widgets/WkSubWindow.h"
#include "window/OvMainWindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QTimer>

#include <cstdio>

namespace {

// Dereferenced without a check, so the main window must exist before any move is made.
OvMainWindow& window()
{
    return *OvMainWindow::instance();
}

WkZoomWidget& canvas()
{
    return *window().findChild<WkZoomWidget*>();
}

QImage noisy(QImage picture, Dice& dice)
{
    // One speck for every eight pixels, rounded down: 61 by 47 gives 358, 5 by 3 gives 1. Points
    // may repeat, so fewer pixels may change.
    for (int speck = 0; speck < picture.width() * picture.height() / 8; ++speck) {
        const QPoint pixel = dice.pointIn(picture.rect());
        picture.setPixelColor(pixel, QColor::fromHsv(dice.below(360), 150, 200));
    }
    return picture;
}

QImage withAlpha(QImage picture, const QRect& area, int alpha)
{
    QPainter painter(&picture);
    // Keeps the picture's colours and scales its opacity by the alpha of the fill: 0 clears the
    // area, 128 leaves about half. Pixels outside the area stay as they are.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(area, QColor(0, 0, 0, alpha));
    return picture;
}

QStringList writePictures(const QDir& folder, Dice& dice)
{
    using harness::discPicture;
    const QImage disc = discPicture({64, 48});
    // A clear square in the top left corner, and a half transparent strip from x = 30 to the right
    // edge, 30 + 34 = 64.
    const QImage holed = withAlpha(withAlpha(disc, {0, 0, 20, 20}, 0), {30, 20, 34, 9}, 128);
    const QList<std::pair<QString, QImage>> pictures{
        {"disc.png", disc},
        {"noisy.png", noisy(discPicture({61, 47}), dice)},
        {"photo.jpg", noisy(discPicture({40, 70}), dice)},
        {"deep.png", noisy(disc, dice).convertToFormat(QImage::Format_RGBX64)},
        {"holed.png", holed},
        {"deep holed.png", holed.convertToFormat(QImage::Format_RGBA64)},
        {"grey.png", disc.convertToFormat(QImage::Format_Grayscale8)},
        {"clear.png", withAlpha(disc, disc.rect(), 0)},
        {"dot.png", discPicture({1, 1})},
        {"tiny.png", noisy(discPicture({5, 3}), dice)},
        {"thread.png", noisy(discPicture({1, 40}), dice)},
    };
    QStringList paths;
    for (const auto& [name, picture] : pictures) {
        paths << folder.filePath(name);
        // The suffix decides the file format. A failed save is reported, but its path still goes
        // into the list.
        EXPECT_TRUE(picture.save(paths.last()));
    }
    return paths;
}

QString describe(const QWidget& widget)
{
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    return QString("%1 \"%2\" in \"%3\"")
        .arg(widget.metaObject()->className(),
             button && !button->text().isEmpty() ? button->text() : widget.toolTip().left(40),
             widget.window()->windowTitle());
}

QString describe(QPoint onCanvas)
{
    // From canvas to picture coordinates, so that the log reads the same at any zoom. With the
    // picture at (10, 20) and a zoom of 2, the canvas point (110, 70) is logged as (50, 25).
    const QPointF point = QPointF(onCanvas - canvas().imageRect().topLeft()) / canvas().zoomFactor();
    return QString("(%1, %2)").arg(point.x()).arg(point.y());
}

/// The enabled entries of the menu and of its submenus.
QList<QAction*> entriesOf(const QWidget& menu)
{
    QList<QAction*> entries;
    for (QAction* entry : menu.actions()) {
        // Tested before the descent, so a disabled or hidden submenu is left out with everything
        // in it.
        if (entry->isEnabled() && entry->isVisible() && !entry->isSeparator())
            entries += entry->menu() ? entriesOf(*entry->menu()) : QList{entry};
    }
    return entries;
}

/// Anything that can be seen and is more than a caption or a box around other widgets.
bool isControl(const QWidget* widget)
{
    // Labels are ruled out with their subclasses, but frames only when they are plain QFrames,
    // since many real controls derive from that class.
    const bool isLeaf = !widget->findChild<QWidget*>() && !widget->inherits("QLabel") &&
                        widget->metaObject() != &QFrame::staticMetaObject;
    // A spin box holds a line edit and so is no leaf; its focus policy lets it in.
    const bool takesInput = isLeaf || widget->focusPolicy() != Qt::NoFocus;
    // A widget that is scrolled out of sight still counts as visible, but its region is empty and
    // would leave no point to click.
    return takesInput && widget->isVisible() && widget->isEnabled() && !widget->visibleRegion().isEmpty();
}

} // namespace

// Writing the pictures already draws from the dice, before the first step.
RandomUser::RandomUser(Dice& dice, const QDir& folder)
    : dice_(dice), folder_(folder), pictures_(writePictures(folder, dice))
{
    // A filter on the application sees the events of its widgets, so dialogs opened from deep
    // inside the program are caught too.
    qApp->installEventFilter(this);
}

void RandomUser::note(const QString& text)
{
    std::printf("%s\n", qUtf8Printable(text));
    std::fflush(stdout); // The last lines matter most after a crash.
}

// May be entered again from interruptWrite(), while an earlier move is still waiting for a file.
void RandomUser::step()
{
    struct Move {
        int weight;
        void (RandomUser::*make)();
    };
    const bool hasImage = WkModel::theModel()->sourceImage() != nullptr;
    const bool hasPatch = WkModel::theModel()->activeRegion() != nullptr;
    const bool dragging = hands_.isButtonDown();
    // A release that comes while a file is read or written waits with the window system's input until the
    // work has ended, and so is let go of only after it.
    const bool mayRelease = dragging && !writing_;
    // With a button down, the moves that would press again get weight 0 and moving the pointer
    // becomes the likeliest. Without a picture, pasting gets 100 lots: with no button down and no
    // active region either, that is 100 of 295.
    const Move moves[] = {
        {dragging ? 0 : 30, &RandomUser::stroke},
        {dragging ? 0 : 14, &RandomUser::pressOnCanvas},
        {dragging ? 50 : 4, &RandomUser::movePointer},
        {mayRelease ? 30 : 0, &RandomUser::releaseButton},
        {dragging ? 0 : 8, &RandomUser::clickCorners},
        {dragging ? 0 : 4, &RandomUser::doubleClickCanvas},
        {dragging ? 0 : 8, &RandomUser::openContextMenu},
        {dragging ? 0 : 35, &RandomUser::useAnyControl},
        {dragging || !hasPatch ? 0 : 25, &RandomUser::workOnPatch},
        {dragging || !hasImage ? 0 : 4, &RandomUser::workOnColours},
        {2, &RandomUser::turnWheel},
        {12, &RandomUser::typeKey},
        {4, &RandomUser::holdKey},
        {26, &RandomUser::chooseTool},
        {14, &RandomUser::chooseEdit},
        {14, &RandomUser::chooseAnyAction},
        {hasImage ? 1 : 100, &RandomUser::pastePicture},
        {hasImage ? 1 : 20, &RandomUser::openFile},
        {dragging || !hasImage ? 0 : 6, &RandomUser::chooseFileDoor},
        {dragging || !hasImage ? 0 : 3, &RandomUser::changeResolution},
    };
    // Each move goes in as often as its weight says, so an even draw honours the weights and 0
    // rules a move out. The list is never empty, because the wheel, the keys and the menus always
    // have lots.
    QList<void (RandomUser::*)()> lots;
    for (const Move& move : moves)
        lots.insert(lots.size(), move.weight, move.make);
    (this->*dice_.oneOf(lots))();
}

// Called before a dialog or pop-up is answered, so that a button or key held for the canvas does
// not carry over into it. Key_unknown stands for no key, as in holdKey().
void RandomUser::letGo()
{
    hands_.release();
    hands_.hold(Qt::Key_unknown);
}

// The canvas

/// On the picture or a little beside it, and often on an object's corner or in its middle.
QPoint RandomUser::pointOnCanvas()
{
    const QList<ArrowTarget*> objects = WkModel::theModel()->arrowTargets();
    const QRect picture = canvas().imageRect();
    if (!objects.isEmpty() && dice_.oneIn(2)) {
        const ArrowTarget* active = WkModel::theModel()->activeArrowTarget();
        // The active object gets half of these draws, and its share of the other half as well.
        const QRectF box =
            (active && dice_.oneIn(2) ? active : dice_.oneOf(objects))->shape()->boundingRect();
        // The centre is listed twice, so it comes up as often as the two corners together.
        const QPointF point =
            dice_.oneOf<QPointF>({box.center(), box.center(), box.topLeft(), box.bottomRight()});
        // Shapes are in picture coordinates. With the picture at (10, 20) and a zoom of 2, a
        // centre of (15, 10) lands on (40, 40).
        return picture.topLeft() + (point * canvas().zoomFactor()).toPoint();
    }
    // The margin also leaves something to draw from when the picture has no size: 0 by 0 grows to
    // 6 by 6.
    const int margin = dice_.oneIn(10) ? 200 : 3;
    return dice_.pointIn(picture.normalized().adjusted(-margin, -margin, margin, margin));
}

/// A drag may leave the canvas, but it begins there.
QPoint RandomUser::pointToPress()
{
    const QRect visible = canvas().visibleRegion().boundingRect();
    const QPoint point = pointOnCanvas();
    // With nothing visible there is no area to draw from, so the first point is kept.
    return visible.contains(point) || visible.isEmpty() ? point : dice_.pointIn(visible);
}

void RandomUser::pressOnCanvas()
{
    const QPoint point = pointToPress();
    // Noted before the act, so that the last line of the log names what was under way if the press
    // never returns.
    note("press at " + describe(point) + " with " + WkTool::currentTool()->name());
    hands_.press(canvas(), point, dice_.oneIn(30) ? Qt::MiddleButton : Qt::LeftButton);
}

void RandomUser::movePointer()
{
    // The button is asked for anew each time, because a dialog answered in the middle of a stroke
    // has let go of it.
    const QPoint point = hands_.isButtonDown() ? pointOnCanvas() : pointToPress();
    note("move to " + describe(point));
    hands_.moveTo(canvas(), point);
}

void RandomUser::releaseButton()
{
    note("release");
    hands_.release();
}

void RandomUser::stroke()
{
    pressOnCanvas();
    // With no moves in between, the stroke is a plain click.
    for (int moves = dice_.below(4); moves > 0; --moves)
        movePointer();
    releaseButton();
}

void RandomUser::clickCorners()
{
    for (int corners = dice_.between(1, 3); corners > 0; --corners) {
        pressOnCanvas();
        releaseButton();
    }
    // Left out one time in three, so that the next move meets the clicks without a closing double
    // click.
    if (!dice_.oneIn(3))
        doubleClickCanvas();
}

void RandomUser::doubleClickCanvas()
{
    const QPoint point = pointToPress();
    note("double click at " + describe(point));
    hands_.doubleClick(canvas(), point);
}

// A menu shown by this click is a pop-up, so the event filter sees to its answer.
void RandomUser::openContextMenu()
{
    const QPoint point = pointToPress();
    note("right click at " + describe(point));
    hands_.click(canvas(), point, Qt::RightButton);
}

void RandomUser::turnWheel()
{
    note("wheel");
    const QPoint point = pointToPress();
    hands_.turnWheel(canvas(), point, dice_.between(-3, 3));
}

// Keys and menus

void RandomUser::typeKey()
{
    // Repeated keys are likelier: Escape has 3 of the 17 lots, while all the letters share one.
    // The cast works because Qt's codes for letters equal their ASCII codes.
    const auto key = dice_.oneOf<QKeyCombination>(
        {Qt::Key_Escape, Qt::Key_Escape, Qt::Key_Escape, Qt::Key_Delete, Qt::Key_Delete, Qt::Key_Tab,
         Qt::SHIFT | Qt::Key_Backtab, Qt::Key_BracketLeft, Qt::Key_BracketRight, Qt::Key_Return, Qt::Key_Left,
         Qt::Key_PageDown, Qt::Key_1, Qt::Key_2, Qt::Key_2, Qt::Key_3, Qt::Key(dice_.between('A', 'Z'))});
    note("type " + QKeySequence(key).toString());
    hands_.type(key);
}

// The key stays held over the following steps, until another call changes it or letGo() drops it.
void RandomUser::holdKey()
{
    const Qt::Key key =
        dice_.oneIn(2) ? Qt::Key_unknown
                       : dice_.oneOf<Qt::Key>({Qt::Key_Space, Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt});
    note("hold " + (key == Qt::Key_unknown ? "no key" : QString::number(key, 16)));
    hands_.hold(key);
}

/// By its key or from its menu. With a button down there is only the key.
void RandomUser::choose(QAction* action)
{
    // The key is typed even if the action is disabled or a file is being written, since a user can
    // press it at any time. The menu way needs an enabled action and window, no button down and no
    // write. If neither way is open, nothing happens.
    if (!action->shortcut().isEmpty() && (hands_.isButtonDown() || dice_.oneIn(3))) {
        note("type " + action->shortcut().toString() + " for " + action->text());
        hands_.type(action->shortcut()[0]);
    } else if (!hands_.isButtonDown() && !writing_ && action->isEnabled() && window().isEnabled()) {
        note("choose " + action->text());
        action->trigger();
    }
}

// An empty list is allowed, as when every tool is disabled.
void RandomUser::chooseOneOf(const QList<QAction*>& actions)
{
    if (!actions.isEmpty())
        choose(dice_.oneOf(actions));
}

/// The brushes are many, so the tools that make and shape objects get extra lots.
void RandomUser::chooseTool()
{
    QList<QAction*> tools;
    for (QAction* entry : entriesOf(*window().menuBar())) {
        if (entry->actionGroup() != WkTool::actionGroup())
            continue;
        const QString name = entry->text();
        // Told apart by the menu text, so a renamed entry may change its weight. With 3 such tools
        // and 12 others, they get 9 of 21 lots.
        const bool isForObjects = name.contains("Patch") || name.contains("Edge") || name.contains("Select");
        tools.insert(tools.size(), isForObjects ? 3 : 1, entry);
    }
    chooseOneOf(tools);
}

/// Now and then the work that it sets off is cancelled at once, wherever the engine has got to.
void RandomUser::chooseEdit()
{
    const WindowActions& a = window().windowActions();
    // Some of these may be disabled at the moment; choose() copes with that.
    chooseOneOf({a.undo, a.undo, a.redo, a.cancel, a.cancel, a.autoFill, a.createCutout, a.fitOnScreen});
    if (dice_.oneIn(4))
        choose(a.cancel);
}

void RandomUser::chooseAnyAction()
{
    chooseOneOf(entriesOf(*window().menuBar()));
}

void RandomUser::pastePicture()
{
    const QString picture = dice_.oneOf(pictures_);
    note("paste " + QFileInfo(picture).fileName());
    // The clipboard gets the file's address as text, not its pixels.
    QGuiApplication::clipboard()->setText(QUrl::fromLocalFile(picture).toString());
    hands_.type(Qt::CTRL | Qt::Key_V);
}

// Which file it will be is decided in answerFileDialog(), once the dialog shows.
void RandomUser::openFile()
{
    chooseOneOf({window().windowActions().open, window().windowActions().loadProject});
}

/// The doors that write the document, or replace it with one that was written.
void RandomUser::chooseFileDoor()
{
    const WindowActions& a = window().windowActions();
    chooseOneOf({a.save, a.saveAs, a.saveProject, a.saveProjectAs, a.loadProject, a.revertProject,
                 a.revertMask, a.revertAll, a.close});
}

/// Often with steps to redo, which the change may have to give up.
void RandomUser::changeResolution()
{
    for (int undos = dice_.below(3); undos > 0; --undos)
        choose(window().windowActions().undo);
    QComboBox* box = window().findChild<ViewOptions*>()->resolutionBox();
    // Climbs from the box through its parents and toggles the panels it meets, until the box can
    // be seen. If it stays hidden, useControlAmong() finds no control and does nothing.
    for (QWidget* around = box; around && !box->isVisible(); around = around->parentWidget()) {
        if (const auto* panel = qobject_cast<WkSubWindow*>(around))
            choose(panel->toggleViewAction());
    }
    useControlAmong({box});
    if (dice_.oneIn(2))
        choose(window().windowActions().redo);
}

// Makes one move in the middle of a file operation: one time in ten a file is opened, one in ten
// the window is closed, otherwise it is an ordinary step.
void RandomUser::interruptWrite()
{
    // Puts back the earlier value rather than false, so a nested call does not end the outer one's
    // write too soon.
    const QScopedValueRollback writing(writing_, true);
    const int way = dice_.below(10);
    if (way == 0) {
        // Holds at least the pictures that the constructor wrote, so there is something to draw.
        const QStringList files = folder_.entryList(QDir::Files);
        const QString file = folder_.filePath(dice_.oneOf(files));
        note("  the system asks to open " + QFileInfo(file).fileName());
        window().fileHandler()->loadFile(file);
    } else if (way == 1) {
        note("  the window manager closes the window");
        // Set before the call, so that it already holds during whatever closing sets off.
        closedDuringWrite_ = true;
        window().close();
    } else {
        step();
    }
}

// Panels

/// First a panel or bar, then a control in it, so that the small panels get their share.
void RandomUser::useAnyControl()
{
    QWidgetList areas{&window()};
    for (QWidget* widget : window().findChildren<QWidget*>()) {
        // Floating panels get three lots, docked ones and bars one, like the main window itself.
        // With two docked bars and one floating panel, the floating one has 3 of 6.
        if (widget->isVisible() && (widget->inherits("WkSubWindow") || widget->inherits("QToolBar")))
            areas.insert(areas.size(), widget->isWindow() ? 3 : 1, widget);
    }
    useControlAmong(dice_.oneOf(areas)->findChildren<QWidget*>());
}

void RandomUser::workOnPatch()
{
    workIn(*window().findChild<RegionalProperties*>());
}

/// The buckets need a selection.
void RandomUser::workOnColours()
{
    useControlAmong({window().findChild<ColourDisplay*>()});
    workIn(*window().colourWorkspace());
}

/// Some controls are reached only through several others.
void RandomUser::workIn(WkSubWindow& panel)
{
    // The panel may stay hidden if choose() can do nothing; its controls are then invisible and
    // the uses below come to nothing.
    if (!panel.isVisible())
        choose(panel.toggleViewAction());
    // The children are listed anew for each use, because the one before may have shown, hidden or
    // deleted some.
    for (int uses = dice_.between(2, 6); uses > 0; --uses)
        useControlAmong(panel.findChildren<QWidget*>());
}

void RandomUser::useControlAmong(const QWidgetList& widgets)
{
    QWidgetList controls;
    std::ranges::copy_if(widgets, std::back_inserter(controls), isControl);
    if (controls.isEmpty())
        return;
    // Using a control may delete it, so it is watched and checked again after each press.
    const QPointer<QWidget> control = dice_.oneOf(controls);
    const QRect area = control->visibleRegion().boundingRect();
    // Only the left end of a check box is sure to take a click.
    const bool isButton = qobject_cast<QAbstractButton*>(control);
    // A check box 200 wide is pressed 8 from its left end, a button 10 wide in its middle, at 5.
    const QPoint point = isButton ? QPoint(area.left() + std::min(8, area.width() / 2), area.center().y())
                                  : dice_.pointIn(area);

    // Way 0 is a double click, 1 a right click, 2 the wheel, 3 to 5 a click and 6 to 9 a drag.
    // Buttons are simply clicked in every way from 2 on.
    const int way = dice_.below(10);
    note(QString("use %1, way %2").arg(describe(*control)).arg(way));
    if (way == 0) {
        hands_.doubleClick(*control, point);
    } else if (way == 1) {
        hands_.click(*control, point, Qt::RightButton);
    } else if (way == 2 && !isButton) {
        hands_.turnWheel(*control, point, dice_.between(-20, 20));
    } else {
        hands_.press(*control, point);
        // The drag may end up to 20 pixels outside the visible part.
        if (control && !isButton && way > 5)
            hands_.moveTo(*control, dice_.pointIn(area.adjusted(-20, -20, 20, 20)));
        // Done even if the control has gone, or the button would stay down for the next move.
        hands_.release();
    }

    // The keys are sent to no widget by name, so without the focus they would end up elsewhere. Up
    // to three digits replace the selected text, and Return commits them; with no digits the old
    // text stays.
    if (control && control->hasFocus() && qobject_cast<QAbstractSpinBox*>(control)) {
        hands_.type(Qt::CTRL | Qt::Key_A);
        for (int digits = dice_.below(4); digits > 0; --digits)
            hands_.type(Qt::Key(dice_.between('0', '9')));
        hands_.type(Qt::Key_Return);
    }
}

// Dialogs and pop-ups

bool RandomUser::eventFilter(QObject* watched, QEvent* event)
{
    // Spontaneous shows come from the window system, as when a minimised window is restored, and
    // must not bring a second answer. Every path returns false, so the event still reaches its
    // widget.
    if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
        return false;
    // Each gets a timer of its own, because answering one may open the next.
    auto* widget = static_cast<QWidget*>(watched);
    // The timer fires once control is back in an event loop, such as the one that a modal dialog
    // runs. With the dialog as its context, it is dropped if the dialog is destroyed first.
    if (auto* dialog = qobject_cast<QDialog*>(widget))
        QTimer::singleShot(0, dialog, [this, dialog] { answerDialog(*dialog); });
    else if (widget->windowType() == Qt::Popup)
        QTimer::singleShot(0, widget, [this, widget] { answerPopup(*widget); });
    return false;
}

void RandomUser::answerPopup(QWidget& popup)
{
    const QPointer<QWidget> alive = &popup;
    const auto isOpen = [&] { return alive && alive->isVisible(); };
    letGo();
    // Mostly downwards, and no further once a key has closed the pop-up.
    for (int steps = dice_.between(1, 8); steps > 0 && isOpen(); --steps)
        hands_.type(dice_.oneIn(4) ? Qt::Key_Up : Qt::Key_Down);
    if (isOpen() && !dice_.oneIn(6)) {
        const auto* menu = qobject_cast<QMenu*>(&popup);
        // Noted before Return, which may destroy the menu along with the entry's text.
        note("  pick " + (menu && menu->activeAction() ? menu->activeAction()->text() : "an entry"));
        hands_.type(Qt::Key_Return);
    }
    // Whatever was not picked is closed, so that a loop waiting for the pop-up can end.
    if (isOpen())
        popup.close();
}

void RandomUser::answerDialog(QDialog& dialog)
{
    const QPointer<QDialog> alive = &dialog;
    const auto isOpen = [&] { return alive && alive->isVisible(); };
    letGo();
    // The dialog may have been closed between its showing and this timer.
    if (!isOpen())
        return;

    if (const auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        QAbstractButton* button = dice_.oneOf(box->buttons());
        note(QString("  answer %1 to: %2").arg(button->text(), box->text().simplified().left(100)));
        // Message boxes would otherwise be clicked away unnoticed, so those that report an
        // internal error fail the test. The text is read before the click, which may delete the
        // box.
        EXPECT_NE(box->windowTitle(), "Internal Error");
        EXPECT_FALSE(box->text().contains("because of an internal error"))
            << "the engine turned down a command";
        // Each file is known by its contents, so that neither a project nor a picture is refused by a door
        // that was meant for the other.
        EXPECT_FALSE(box->text().startsWith("File is not of the correct format"))
            << "Every project here was written by the editor itself";
        button->click();
    } else if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
        answerFileDialog(*files);
    } else if (auto* colours = qobject_cast<QColorDialog*>(&dialog)) {
        colours->setCurrentColor(QColor::fromHsv(dice_.below(360), 200, 200));
    } else if (dialog.inherits("WorkspaceSettingsDialog")) {
        // Any of these uses may close the dialog, hence the check each time.
        for (int uses = dice_.below(5); uses > 0 && isOpen(); --uses)
            useControlAmong(dialog.findChildren<QWidget*>());
    } else {
        dialog.reject(); // The plug-in dialog would reach beyond the test's folders.
    }

    // A file dialog still open here was given no name or did not take it, so it is always
    // rejected. The others are accepted two times in three.
    if (isOpen())
        dialog.done(qobject_cast<QFileDialog*>(&dialog) || dice_.oneIn(3) ? QDialog::Rejected
                                                                          : QDialog::Accepted);
    // A window manager would see to this.
    if (QWidget* below = QApplication::activeModalWidget())
        below->activateWindow();
    else if (OvMainWindow::instance())
        window().activateWindow();
}

/// Saved cut-outs and projects are opened again, and now and then one is taken for the other.
void RandomUser::answerFileDialog(QFileDialog& dialog)
{
    // For saving. There are few names, so later saves often meet an existing file, and two have no
    // suffix.
    QStringList names{"first", "second", "first.tif", "second.jpg"};
    if (dialog.acceptMode() == QFileDialog::AcceptOpen) {
        const QString filter = dialog.selectedNameFilter();
        // A filter such as "Pictures (*.png *.jpg)" is cut after the bracket, loses its last
        // character and gives the patterns *.png and *.jpg.
        const QStringList patterns = filter.section('(', 1).chopped(1).split(' ');
        // An empty pattern list lets every file through.
        names = folder_.entryList(dice_.oneIn(10) ? QStringList() : patterns, QDir::Files);
    }
    // The dialog is left open, and answerDialog() then rejects it.
    if (names.isEmpty() || dice_.oneIn(8))
        return;
    const QString name = dice_.oneOf(names);
    note(QString("  answer %1 to: %2").arg(name, dialog.windowTitle()));
    // The object name belongs to Qt's own file dialog; a native one has no such line edit.
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText(folder_.filePath(name));
    // accept() is protected in QFileDialog but public in its base, and being virtual it still runs
    // the file dialog's version. A question about overwriting is a dialog too and gets its own
    // answer.
    static_cast<QDialog&>(dialog).accept();
}
