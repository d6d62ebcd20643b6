#include "app/harness/Files.h"
#include "app/window/HeldWrites.h"
#include "app/window/WindowFixture.h"
#include "document/PelluxThread.h"
#include "files/FileHost.h"
#include "image/NamedImage.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <string>

namespace {

const QString busy = "Busy - %1 was not opened. Please try again in a moment.";

FileHandler& files()
{
    return *OvMainWindow::instance()->fileHandler();
}

class LoadWords : public WindowFixture {
protected:
    LoadWords()
    {
        start();
        open();
    }

    static QString statusLine() { return window().statusBar()->currentMessage(); }
};

/// Every state that the status line is left in, once each change has been answered, from the start of the
/// reading of a load until `stop`, or until a box is made ready to show: what a frame of the window would
/// draw.
class LineStates : public QObject {
public:
    LineStates()
        : held_([this] {
              // After the load's own answer to a change, which it made as it began.
              changes_ = QObject::connect(window().statusBar(), &QStatusBar::messageChanged, [this] {
                  if (!stopped_)
                      states << window().statusBar()->currentMessage();
              });
          })
    {
        qApp->installEventFilter(this);
    }
    ~LineStates() override
    {
        qApp->removeEventFilter(this);
        QObject::disconnect(changes_);
    }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && qobject_cast<QMessageBox*>(target))
            stop();
        return false;
    }

    void stop() { stopped_ = true; }
    bool readingWasHeld() const { return held_.ranWhileHeld; }

    /// Whether every state is `loading` or the engine's words.
    bool onlySays(const QString& loading) const
    {
        return std::ranges::all_of(
            states, [&](const QString& state) { return state == loading || state.endsWith("..."); });
    }
    std::string shown() const { return ('"' + states.join("\" | \"") + '"').toStdString(); }

    QStringList states;

private:
    static OvMainWindow& window() { return *OvMainWindow::instance(); }

    HeldWrites held_;
    QMetaObject::Connection changes_;
    bool stopped_ = false;
};

struct Door {
    const char* name;
    const char* file;
    std::function<void(const QString& path)> open;
};

/// Each way in for a file, picture or project, and the name that the load is told by.
const Door doors[] = {
    {"Open", "opened.png", [](const QString&) { files().fileOpenSlot(); }},
    {"Recent file", "recent.png", [](const QString& path) { files().openRecentFileSlot(path); }},
    {"Command line", "named.png", [](const QString& path) { files().loadFile(path); }},
    {"Drop of a file", "dropped.png",
     [](const QString& path) {
         files().loadImage(NamedImage(stripes(), QUrl::fromLocalFile(path), harness::contentsOf(path)),
                           FileHandler::SkipLoseWorkCheck);
     }},
    {"Drop of bytes", "kitten.png",
     [](const QString& path) {
         files().loadImage(NamedImage(stripes()).shownAs(QFileInfo(path).fileName()),
                           FileHandler::SkipLoseWorkCheck);
     }},
    {"Recent project", "stripes.ovpj", [](const QString& path) { files().openRecentProjectSlot(path); }},
};

/// Types `target` into a file dialog, gives up unsaved work, and notes the status line as a box comes up.
harness::DialogAnswerer userOpening(const QString& target, QStringList& linesAtBoxes)
{
    return harness::DialogAnswerer([&linesAtBoxes, target](QDialog& dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
            chooser->findChild<QLineEdit*>("fileNameEdit")->setText(target);
            return dialog.accept();
        }
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (box && box->button(QMessageBox::Discard))
            return box->button(QMessageBox::Discard)->click();
        linesAtBoxes << OvMainWindow::instance()->statusBar()->currentMessage();
        dialog.reject();
    });
}

} // namespace

// A picture that came without a file is told by the name that it came by: in the note once it is open, and
// where it is turned away because the window is busy.
TEST_F(LoadWords, APictureWithoutAFileIsToldByTheNameItCameBy)
{
    const struct {
        const char* door;
        NamedImage image;
        QString shown;
    } received[] = {
        {"Dropped bytes with a name", NamedImage(stripes()).shownAs("kitten.png"), "kitten.png"},
        {"Dropped bytes without one", NamedImage(stripes()).shownAs("dropped picture"), "dropped picture"},
        {"Download", NamedImage(stripes(), QUrl("https://example.com/photos/kitten.png")), "kitten.png"},
    };
    for (const auto& picture : received) {
        SCOPED_TRACE(picture.door);
        // With no document open, nothing waits for the end of its session.
        files().fileCloseSlot();
        settle();
        {
            // The engine's words for the new document would take the note's place as they come.
            PelluxThread::instance()->setHeld(true);
            const auto released = qScopeGuard([] { PelluxThread::instance()->setHeld(false); });
            files().loadImage(picture.image, FileHandler::SkipLoseWorkCheck);
            ASSERT_EQ(model().sourceImage()->size(), stripes().size());
            EXPECT_EQ(statusLine().toStdString(), picture.shown.toStdString());

            // Until its session has begun, the next picture is turned away by each door.
            files().loadImage(picture.image, FileHandler::SkipLoseWorkCheck);
            EXPECT_EQ(statusLine().toStdString(), busy.arg(picture.shown).toStdString());
            window().statusBar()->clearMessage();
            FileHost::current().receiveImage(picture.image);
            EXPECT_EQ(statusLine().toStdString(), busy.arg(picture.shown).toStdString());
        }
        settle();
    }
}

// From the end of the reading until the document is set up, the status line goes on saying what is loaded,
// by every door.
TEST_F(LoadWords, TheStatusLineSaysWhatLoadsUntilTheDocumentIsSetUp)
{
    const QString project = path("stripes.ovpj");
    open(stripes(), "stripes.png");
    ASSERT_TRUE(files().writeProjectFile(project));
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        const QString target = path(door.file);
        if (target != project) {
            ASSERT_TRUE(stripes().save(target, "PNG"));
        }
        open();
        QStringList linesAtBoxes;
        const harness::DialogAnswerer user = userOpening(target, linesAtBoxes);
        LineStates line;
        door.open(target);
        line.stop();
        settle();

        EXPECT_TRUE(line.readingWasHeld());
        ASSERT_EQ(model().sourceImage()->size(), stripes().size());
        EXPECT_FALSE(line.states.isEmpty());
        EXPECT_TRUE(line.onlySays("Loading file " + QString(door.file))) << line.shown();
        EXPECT_EQ(linesAtBoxes, QStringList());
    }
}

// A file that could not be read, or only in part, is told in a box; until the box comes up, the status line
// goes on saying what is loaded.
TEST_F(LoadWords, TheStatusLineSaysWhatLoadsUntilTheBoxThatTellsOfTheFile)
{
    const QByteArray whole = harness::contentsOf(path("disc.png"));
    const struct {
        const Door& door;
        const char* file;
        QByteArray bytes;
    } loads[] = {
        {doors[0], "broken.png", whole.first(20)},
        {doors[1], "cut.png", whole.first(whole.size() / 2)},
        {doors[2], "cut.png", whole.first(whole.size() / 2)},
        {doors[5], "broken.ovpj", "no project here"},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(std::string(load.door.name) + ", " + load.file);
        const QString target = path(load.file);
        harness::writeFile(target, load.bytes);
        open();
        QStringList linesAtBoxes;
        LineStates line;
        const harness::DialogAnswerer user = userOpening(target, linesAtBoxes);
        load.door.open(target);
        line.stop();
        settle();

        EXPECT_TRUE(line.readingWasHeld());
        EXPECT_FALSE(line.states.isEmpty());
        EXPECT_TRUE(line.onlySays("Loading file " + QString(load.file))) << line.shown();
        // Behind the box, which tells what became of the load, the line no longer says that it loads.
        ASSERT_EQ(linesAtBoxes.size(), 1);
        EXPECT_FALSE(linesAtBoxes[0].startsWith("Loading file")) << linesAtBoxes[0].toStdString();
    }
}

// A picture opened by a path from the working folder, as the command line gives it, is saved beside its file,
// wherever the last folder has gone since.
TEST_F(LoadWords, APictureOpenedByAPathFromTheWorkingFolderIsSavedBesideIt)
{
    ASSERT_TRUE(stripes().save(path("near.png")));
    const QString before = QDir::currentPath();
    QDir::setCurrent(QFileInfo(path("near.png")).absolutePath());
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QString beside = QDir::current().absoluteFilePath("nearCutout");
    files().loadFile("near.png");
    settle();
    ASSERT_EQ(model().sourceImage()->filename(), "near.png");
    FileHandler::setLastImageDir(QDir(QDir::tempPath()).filePath("elsewhere/x"));

    QStringList suggested;
    const harness::DialogAnswerer user([&](QDialog& dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog))
            suggested << chooser->selectedFiles().value(0);
        dialog.reject();
    });
    action("Save As...").trigger();
    EXPECT_EQ(suggested.join(", ").toStdString(), beside.toStdString());
}
