/*
 * Drives the canvas settings dialog through its widgets and reads the outcome back from spin
 * boxes, labels and the preview. Size, slider, print units, backdrop and colour are changed as a
 * user would, with modal choosers and the context menu answered by code set up before they open.
 * The last test listens to the dialog's signals, which carry the result out when it is accepted.
 */
#include "files/canvas/CanvasSettings.h"
#include "app/files/OddFiles.h"
#include "app/harness/Dialogs.h"
#include "app/harness/DocumentFixture.h"
#include "files/FileHandler.h"
#include "files/canvas/PreviewWidget.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Members are built in the order of their declaration, so the dialog has to precede the slider and
// the preview, which are looked up in it.
class Canvas : public harness::DocumentFixture {
protected:
    QSpinBox* widthBox() { return dialog.findChild<QSpinBox*>("widthSpinBox"); }
    QSize size() { return {widthBox()->value(), dialog.findChild<QSpinBox*>("heightSpinBox")->value()}; }
    QString megapixels() { return dialog.findChild<QLabel*>("megapixelsLabel")->text(); }
    QString description() { return dialog.findChild<QPlainTextEdit*>()->toPlainText(); }
    void click(const char* name) { dialog.findChild<QPushButton*>(name)->click(); }
    static QString printSize(const QDialog& of) { return of.findChild<QLabel*>("photoQualityLabel")->text(); }

    FileHandler files;
    CanvasSettings dialog;
    QSlider* slider = dialog.findChild<QSlider*>();
    PreviewWidget* preview = static_cast<PreviewWidget*>(dialog.findChild<QWidget*>("previewWidget"));
};

TEST_F(Canvas, TheSliderKeepsTheShapeAndFollowsWhatIsTyped)
{
    EXPECT_EQ(slider->value(), 35);
    // Slider sizes are whole multiples of the smallest size of that shape: 29 times 40 by 30 here,
    // 82 times at the slider's end.
    EXPECT_EQ(size(), QSize(1160, 870));
    EXPECT_EQ(megapixels(), "   1 megapixels");
    slider->setValue(0);
    EXPECT_EQ(size(), QSize(40, 30));
    slider->setValue(100);
    EXPECT_EQ(size(), QSize(3280, 2460));

    // Typing a width leaves the height alone, so the shape becomes 2 to 3. The slider follows to
    // 71 and from then on keeps the new shape.
    widthBox()->setValue(1640);
    EXPECT_EQ(size(), QSize(1640, 2460));
    EXPECT_EQ(slider->value(), 71);
    slider->setValue(0);
    EXPECT_EQ(size(), QSize(40, 60));

    dialog.setCanvasSize({1000, 800}); // An awkward ratio.
    slider->setValue(0);
    // 5 to 4 at a height of 45 would need a width of 56.25, which becomes 56.
    EXPECT_EQ(size(), QSize(56, 45));
}

TEST_F(Canvas, EverySizeIsDescribedAndKeptInRange)
{
    const struct {
        QSize given, kept;
        const char *megapixels, *description;
    } cases[] = {
        {{0, -4}, {1, 1}, "1e-06", "thumbnail"},
        {{700, 500}, {700, 500}, "0.35", "large image"},
        {{1400, 1500}, {1400, 1500}, " 2.1", "huge image"},
        {{1000, 500}, {1000, 500}, " 0.5", "very large image"},
        {{1499, 100}, {1499, 100}, "0.15", "very wide, short image"},
        {{99, 1500}, {99, 1500}, "0.15", "very narrow, extremely tall image"},
        {{99991, 99989}, {10000, 10000}, "1e+02", "huge image"},
    };
    // Each side is held within 1 to 10000. The label shows two significant digits padded to four
    // characters, so 2.1 gets a leading space and 100 megapixels read 1e+02.
    for (const auto& c : cases) {
        dialog.setCanvasSize(c.given);
        EXPECT_EQ(size(), c.kept);
        EXPECT_EQ(megapixels().toStdString(), std::string(c.megapixels) + " megapixels");
        EXPECT_EQ(description().toStdString(), c.description);
    }
}

TEST_F(Canvas, UnitsAreChosenInTheContextMenuAndRemembered)
{
    const QString byLocale = printSize(dialog);
    for (const auto& [entry, expected] : {std::pair(0, "3\" x 2\""), std::pair(1, "9cm x 7cm")}) {
        // Queued before the event is sent, because the menu runs a loop of its own inside
        // sendEvent() and the timer can fire only there.
        QTimer::singleShot(0, [index = entry] {
            QWidget* menu = QApplication::activePopupWidget();
            menu->actions().at(index)->trigger();
            menu->close();
        });
        QContextMenuEvent request(QContextMenuEvent::Mouse, {5, 5}, {5, 5});
        QApplication::sendEvent(&dialog, &request);
        EXPECT_EQ(printSize(dialog), expected);
        // A fresh dialog shows that the choice was stored and not just kept in the first one.
        EXPECT_EQ(printSize(CanvasSettings()), expected);
    }
    QSettings().setValue("CanvavsSettings/units", "furlongs");
    // A stored unit that is not known gives way to the one used before any choice was made.
    EXPECT_EQ(printSize(CanvasSettings()), byLocale);
}

TEST_F(Canvas, ABackdropBringsItsSizeTurnsWithTheCanvasAndGivesWayToAColour)
{
    const QTemporaryDir folder;
    QImage picture = harness::discPicture();
    picture.setPixelColor(0, 0, Qt::green);
    ASSERT_TRUE(picture.save(folder.filePath("good.png")));
    // Creates an empty file, which is no picture.
    QFile(folder.filePath("bad.png")).open(QIODevice::WriteOnly);
    const QString pipe = folder.filePath("pipe.png");
    // Opening a named pipe for reading normally blocks until somebody writes to it, which would
    // freeze the dialog.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The good picture comes first and brings 96 by 64; the other two have to leave that size as
    // it is.
    for (const char* name : {"good.png", "bad.png", "pipe.png"}) {
        const harness::DialogAnswerer user([&](QDialog& chooser) {
            chooser.findChild<QLineEdit*>("fileNameEdit")->setText(folder.filePath(name));
            chooser.accept();
        });
        EXPECT_FALSE(oddfiles::waitsForAWriter(pipe, [&] { click("setImagePushButton"); })) << name;
        EXPECT_EQ(size(), QSize(96, 64));
    }
    click("rotateRightButton");
    EXPECT_EQ(size(), QSize(64, 96));
    // A turn to the right carries the top left pixel to the top right, column 63 of the 64 now
    // there.
    EXPECT_EQ(preview->backdrop.toImage().pixelColor(63, 0), Qt::green);
    EXPECT_EQ(preview->grab().toImage().pixelColor(60, 60), picture.pixelColor(48, 32));

    const harness::DialogAnswerer user([](QDialog& chooser) {
        static_cast<QColorDialog&>(chooser).setCurrentColor(Qt::red);
        chooser.accept();
    });
    click("setColourPushButton");
    EXPECT_EQ(preview->grab().toImage().pixelColor(60, 60), Qt::red);
    // Turning still swaps width and height when there is just a colour.
    click("rotateLeftButton");
    EXPECT_EQ(size(), QSize(96, 64));
}

TEST_F(Canvas, OnlyOkAnnouncesTheResult)
{
    QStringList heard;
    QObject::connect(&dialog, &CanvasSettings::backgroundColourChanged, [&](QColor c) { heard << c.name(); });
    QObject::connect(&dialog, &CanvasSettings::canvasSizeChanged,
                     [&](QSize s) { heard << QString::number(s.width()); });
    QObject::connect(&dialog, &CanvasSettings::backdropPixmapChanged, [&] { heard << "backdrop"; });
    dialog.reject();
    dialog.accept();
    // Had reject() announced anything, it would stand in front. The width is heard twice, before
    // and after the backdrop.
    EXPECT_EQ(heard, (QStringList{"#ffffff", "1160", "backdrop", "1160"}));
}

} // namespace
