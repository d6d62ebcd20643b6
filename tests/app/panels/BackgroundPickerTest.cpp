/*
 * Sends mouse events to the background picker and checks which brush is in front, by its entry 0
 * and by a pixel of the drawn widget. The colour dialog is answered by a helper, and a second
 * picker shows that the choice outlives the first.
 */
#include "panels/BackgroundPicker.h"
#include "app/harness/Dialogs.h"

#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int PatienceMilliseconds = 30'000;

/// A single click counts only when the time for a second one has passed.
void clickAndWait(BackgroundPicker& picker, QPoint position)
{
    // The spy must listen before the click, or an early signal would be missed. The wait ends at
    // the first signal.
    const QSignalSpy changed(&picker, &BackgroundPicker::activeBrushChanged);
    QTest::mouseClick(&picker, Qt::LeftButton, {}, position);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, PatienceMilliseconds));
}

TEST(BackgroundPicker, TheSwapCornerAndADoubleClickExchangeTheEntries)
{
    BackgroundPicker picker;
    picker.resize(picker.sizeHint());
    EXPECT_EQ(picker.size(), QSize(50, 50));
    EXPECT_EQ(picker.grab().toImage().pixelColor(24, 24), Qt::blue);

    clickAndWait(picker, {43, 5});
    EXPECT_EQ(picker.brush(0).style(), Qt::TexturePattern);
    EXPECT_NE(picker.grab().toImage().pixelColor(24, 24), Qt::blue);
    QTest::mouseDClick(&picker, Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(picker.brush(0), QBrush(Qt::blue));
}

TEST(BackgroundPicker, EitherSquareChangesTheFrontColourWhichIsRemembered)
{
    const harness::DialogAnswerer user([](QDialog& dialog) {
        static_cast<QColorDialog&>(dialog).setCurrentColor(Qt::green);
        dialog.accept();
    });
    {
        BackgroundPicker picker;
        picker.resize(picker.sizeHint());
        clickAndWait(picker, {40, 40});
        picker.rotate();
    }
    // The first picker is gone by now, so the green can only come from what was remembered.
    EXPECT_EQ(BackgroundPicker().brush(0), QBrush(Qt::green));
}

} // namespace
