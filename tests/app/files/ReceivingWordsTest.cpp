#include "RecordingHost.h"
#include "app/harness/Dialogs.h"
#include "app/harness/Files.h"
#include "app/harness/Servers.h"
#include "files/FileWrite.h"
#include "files/ReceivedImages.h"
#include "support/MainFrame.h"

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr int patience = 60'000;

/// Where the window would take the picture, notes what its status line said as it was handed on.
struct HandingHost : RecordingHost {
    void receiveImage(const NamedImage& image) override
    {
        lineAtHandOver = statusMessage();
        if (whenHandedOn)
            whenHandedOn();
        RecordingHost::receiveImage(image);
    }
    QString lineAtHandOver;
    std::function<void()> whenHandedOn;
};

/// What the status line said at every turn of the event loop, each time it said something new: what a
/// frame of the window would draw.
class LineTurns : public QObject {
public:
    explicit LineTurns(QStatusBar& bar) : bar_(bar)
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            const QString shown = bar_.currentMessage();
            if (states.isEmpty() || states.last() != shown)
                states << shown;
        });
        timer_.start(0);
    }
    void stop() { timer_.stop(); }
    std::string shown() const { return ('"' + states.join("\" | \"") + '"').toStdString(); }

    QStringList states;

private:
    QStatusBar& bar_;
    QTimer timer_;
};

class ReceivingWords : public testing::Test {
protected:
    ReceivingWords()
    {
        setMainFrame(&frame);
        // Each read lasts a few turns of the event loop, as a large picture's would.
        FileWrite::setSeam([](const std::function<void()>& read) {
            read();
            QThread::msleep(30);
        });
    }
    ~ReceivingWords() override
    {
        FileWrite::setSeam({});
        setMainFrame(nullptr);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QProgressDialog* progressDialog()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(window))
                return dialog;
        }
        return nullptr;
    }
    static void drop(const QMimeData& data)
    {
        QDropEvent event({}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        imageViewDrop(&event, {});
    }

    QMainWindow frame;
    HandingHost host;
    harness::DialogAnswerer user;
    HttpServer web;
    QTemporaryDir folder;
};

// While a picture was received, its bytes weighed and read, or downloaded, the status line was empty until
// the window began to load it. It now says from the first frame what loads, by the name that the picture
// came by, until the picture is handed on.
TEST_F(ReceivingWords, TheStatusLineSaysWhatIsReceivedUntilItIsHandedOn)
{
    const QString file = harness::writeFile(folder.filePath("pasted.png"), harness::noisePng(30));
    const QUrl served = web.serve("/photos/downloaded.png", {"image/png", harness::noisePng(30)});
    const struct {
        const char* door;
        std::function<void()> receive;
        QString name;
    } doors[] = {
        {"bytes dropped with a name",
         [] {
             QMimeData data;
             data.setImageData(harness::noisePicture(30, 30));
             data.setData("image/png", harness::noisePng(30));
             data.setData("application/x-kde-suggestedfilename", "kitten.png");
             drop(data);
         },
         "kitten.png"},
        {"bytes dropped without one",
         [] {
             QMimeData data;
             data.setImageData(harness::noisePicture(30, 30));
             data.setData("image/png", harness::noisePng(30));
             drop(data);
         },
         "dropped picture"},
        {"a file pasted", [&] { servicesStringDropped(QUrl::fromLocalFile(file).toEncoded().constData()); },
         "pasted.png"},
        {"a download", [&] { servicesStringDropped(served.toEncoded().constData()); }, "downloaded.png"},
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.door);
        host.images.clear();
        frame.statusBar()->clearMessage();
        std::optional<LineTurns> line;
        host.whenHandedOn = [&] { line->stop(); };
        // From the event loop, as a drop comes; the turns that follow are those that the window draws in.
        QTimer::singleShot(0, [&] {
            line.emplace(*frame.statusBar());
            door.receive();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host.images.isEmpty() && !progressDialog(); }, patience));
        ASSERT_EQ(host.images.size(), 1);
        // The reading's own turns among them.
        EXPECT_FALSE(line->states.isEmpty());
        EXPECT_EQ(line->states.filter("Loading file " + door.name).size(), line->states.size())
            << line->shown();
        // What takes the picture says what it loads from here on, or the box of its question says nothing.
        EXPECT_EQ(host.lineAtHandOver.toStdString(), "");
        EXPECT_TRUE(user.boxes().isEmpty());
    }
}

// A picture that comes while a download is still under way is handed on first; the download goes on, and the
// line says so again, where it stood empty once the other picture had gone.
TEST_F(ReceivingWords, ADownloadThatGoesOnBehindAnotherPictureIsStillTold)
{
    const QUrl served = web.serve("/photos/downloaded.png", {"image/png", harness::noisePng(30)});
    web.hold();
    servicesStringDropped(served.toEncoded().constData());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !web.requests.isEmpty(); }, patience));
    QMimeData data;
    data.setImageData(harness::noisePicture(20, 20));
    data.setData("image/png", harness::noisePng(20));
    data.setData("application/x-kde-suggestedfilename", "kitten.png");
    drop(data);
    ASSERT_EQ(host.images.size(), 1);
    // The dropped picture's load then says what it loads, and once it ends, the download's words come back.
    EXPECT_EQ(host.lineAtHandOver.toStdString(), "Loading file downloaded.png");
    frame.statusBar()->clearMessage();
    QTest::qWait(20);
    EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(), "Loading file downloaded.png");

    web.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.images.size() == 2 && !progressDialog(); }, patience));
    EXPECT_EQ(host.lineAtHandOver.toStdString(), "");
    EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(), "");
}

} // namespace
