#pragma once

#include "app/harness/Dialogs.h"
#include "app/harness/DocumentFixture.h"
#include "files/FileHandler.h"
#include "view/ImageView.h"
#include "view/WkZoomWidget.h"
#include "window/OvMainWindow.h"

#include <QAction>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

/// A picture that no other test opens, of a size of its own, so that the new document is told apart.
inline QImage stripes()
{
    QImage picture(90, 60, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, (x / 10) % 2 ? 0xff2040c0 : 0xffe0d060);
    }
    return picture;
}

/// The real main window over the real engine. Every helper returns when the engine has finished.
class WindowFixture : public testing::Test {
protected:
    WindowFixture() { QLoggingCategory::setFilterRules("default.debug=false\ndefault.warning=false"); }
    ~WindowFixture() override { quit(); }

    static OvMainWindow& window() { return *OvMainWindow::instance(); }
    static WkModel& model() { return *WkModel::theModel(); }
    static WkZoomWidget& canvas() { return *window().findChild<WkZoomWidget*>(); }
    QString path(const QString& name) const { return folder_.filePath(name); }

    static void start()
    {
        new OvMainWindow;
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    /// As at the end of a run, discarding unsaved work.
    static void quit()
    {
        const harness::DialogAnswerer user(QMessageBox::Discard);
        if (OvMainWindow::instance())
            window().close();
        delete OvMainWindow::instance();
        WkModel::destroyInstance();
        OvAppPrefsStore::destroyInstance();
    }

    static void settle()
    {
        QCoreApplication::processEvents();
        PelluxThread::instance()->waitUntilIdle();
        QCoreApplication::processEvents();
    }

    void open(const QImage& picture = harness::discPicture(), const QString& name = "disc.png")
    {
        ASSERT_TRUE(picture.save(path(name)));
        ASSERT_TRUE(window().fileHandler()->loadImage(path(name)));
        settle();
    }

    /// The window's action with this text, less its "&".
    static QAction& action(const QString& text)
    {
        for (QAction* candidate : window().actions()) {
            if (candidate->text().remove('&') == text)
                return *candidate;
        }
        throw std::invalid_argument("No action " + text.toStdString());
    }

    static void choose(const QString& text)
    {
        EXPECT_TRUE(action(text).isEnabled()) << text.toStdString();
        action(text).trigger();
        settle();
    }

    static QPoint onCanvas(const ImagePointF& point)
    {
        return canvas().imageRect().topLeft() + (point * canvas().zoomFactor()).toPoint();
    }

    static void drag(const ImagePointF& from, const ImagePointF& to)
    {
        QTest::mousePress(&canvas(), Qt::LeftButton, {}, onCanvas(from));
        QTest::mouseMove(&canvas(), onCanvas(to));
        QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, onCanvas(to));
        settle();
    }

    /// Deletes the ground of a `discPicture` and keeps the disc.
    static void maskDisc()
    {
        choose("Delete Local Brush");
        drag({8, 8}, {8, 50});
        choose("Auto-Fill Image");
    }

    /// Where the last step closed the window, a new one with the disc masked and cut out.
    void reopenWithTheDiscCutOut()
    {
        if (OvMainWindow::instance())
            return;
        quit();
        start();
        open();
        maskDisc();
        choose("Create Cut-Out");
    }

private:
    QTemporaryDir folder_;
};
