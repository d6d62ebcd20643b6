/*
 * Puts values into QSettings, builds option widgets over the same keys, and reads the store again
 * once the widgets are gone. The inner braces are part of those tests, because a widget stores its
 * value when it is destroyed. The later tests drive a parameter stack, a slider with nudge buttons
 * and a click filter, and follow them through their values and signals. Both click tests share a
 * fixture that gathers the announced positions, and they have to let the filter come to rest
 * before they look for single clicks.
 */
#include "app/harness/SettingsFile.h"
#include "widgets/MouseClickFilter.h"
#include "widgets/ParameterStack.h"
#include "widgets/PersistentWidget.h"
#include "widgets/Slider.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(PersistentWidget, KeepsItsValueUnderACleanedKeyAndWritesOnlyWhenDestroyed)
{
    // Group and name are joined into this key with their spaces and hyphen dropped, while the
    // slash inside the group still separates two levels.
    const QString key = "ToolOptions/ForcedEdge/FeatherWidth";
    // A QSlider ends at 99 by default and the range is widened only after construction, so 250
    // comes through only if the stored value is not lost to the first clamping.
    QSettings().setValue(key, 250);
    {
        PersistentWidget<QSlider, int> slider(nullptr, "Tool Options/Forced-Edge", "Feather Width", 3, true);
        slider.setRange(1, 400);
        EXPECT_EQ(slider.objectName(), key);
        EXPECT_EQ(slider.value(), 250);
        slider.setValue(7);
        // The slider already stands at 7, but the store keeps 250 until the closing brace destroys
        // the widget.
        EXPECT_EQ(QSettings().value(key), 250);
    }
    EXPECT_EQ(QSettings().value(key), 7);
}

TEST(PersistentWidget, ReadsButDoesNotWriteUnlessPersistent)
{
    QSettings().setValue("G/box", true);
    QSettings().setValue("G/method", "Smart");
    {
        // The stored true wins over the default false. The last argument is false too, so
        // unchecking the box below must not reach the store.
        PersistentWidget<QCheckBox, bool> box(nullptr, "G", "box", false, false);
        PersistentWidget<QComboBox, QString> combo(nullptr, "G", "method", "Feather", true);
        EXPECT_TRUE(box.isChecked());
        EXPECT_EQ(combo.currentText(), "Smart");
        box.setChecked(false);
        // The combo box was given no items, so the stored "Smart" had to become item 0 itself.
        // "Hair" is therefore item 1.
        combo.addItem("Hair");
        combo.setCurrentIndex(1);
    }
    EXPECT_TRUE(QSettings().value("G/box").toBool());
    EXPECT_EQ(QSettings().value("G/method"), "Hair");
}

// Each value stored rewrites the settings file and syncs it to the disk, and a window that closes has dozens
// of widgets that keep their values: those that hold what the file holds leave it as it is.
TEST(PersistentWidget, WritesTheFileOnlyForAValueThatItLacks)
{
    QSettings().setValue("G/box", true);
    QSettings().setValue("G/size", 9);
    // Comparing values could not tell an untouched file from one written again with the same
    // values, so the test compares the marked bytes.
    const QByteArray asLeft = harness::markSettingsFile();
    ASSERT_TRUE(asLeft.contains("left as it was"));
    {
        PersistentWidget<QCheckBox, bool> box(nullptr, "G", "box", false, true);
        PersistentWidget<QSpinBox, int> size(nullptr, "G", "size", 3, true);
        size.setRange(1, 20);
        ASSERT_TRUE(box.isChecked());
        ASSERT_EQ(size.value(), 9);
    }
    EXPECT_EQ(harness::settingsFileBytes().toStdString(), asLeft.toStdString());

    {
        // Now both widgets have something to write: the box changes from true to false, and the
        // file has no entry for the method, so its default is stored although nobody chose it. The
        // size has no widget this time and must survive the rewrite.
        PersistentWidget<QCheckBox, bool> box(nullptr, "G", "box", false, true);
        PersistentWidget<QComboBox, QString> method(nullptr, "G", "method", "Smart", true);
        box.setChecked(false);
    }
    const QByteArray bytes = harness::settingsFileBytes();
    for (const char* line : {"box=false\n", "size=9\n", "method=Smart\n"})
        EXPECT_TRUE(bytes.contains(line)) << line << " in " << bytes.toStdString();
}

TEST(ParameterStack, ClampsTheStoredValueAndKeepsSliderBoxAndReceiverInStep)
{
    // 25 lies above the range of 1 to 20 given below, so the controls start at 20, neither at the
    // stored value nor at the default of 3.
    QSettings().setValue("G/Strength", 25);
    {
        ParameterStack stack(Qt::Vertical, ParameterStack::SpinBoxHidden | ParameterStack::SliderBeside);
        stack.settingsGroup = "G";
        ASSERT_TRUE(stack.addSpinBox("Strength", "Strength:", 1, 20, 3, {}, true));
        // A name can be added only once. The second call is refused, and the first parameter keeps
        // its range and value.
        EXPECT_FALSE(stack.addSpinBox("Strength", "Again:", 0, 1, 0, {}, true));
        EXPECT_TRUE(stack.spinBox("Strength")->isHidden());

        auto* slider = stack.findChild<QSlider*>();
        EXPECT_EQ(slider->value(), 20);
        QSpinBox receiver;
        ASSERT_TRUE(stack.connectParameter("Strength", &receiver, &QSpinBox::setValue));
        slider->setValue(5);
        EXPECT_EQ(receiver.value(), 5);
        stack.setIntValue("Strength", 9);
        EXPECT_EQ(slider->value(), 9);

        // The -1 shows that asking for an unknown name returns false and leaves the output
        // argument alone.
        int value = -1;
        EXPECT_FALSE(stack.intValue("Size", value));
        EXPECT_EQ(value, -1);
        EXPECT_TRUE(stack.intValue("Strength", value));
        EXPECT_EQ(value, 9);
    }
    EXPECT_EQ(QSettings().value("G/Strength"), 9);
}

TEST(ParameterStack, LaysParametersOutApartAndHidesEachWithItsSeparator)
{
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        for (const auto place :
             {ParameterStack::SliderAbove, ParameterStack::SliderBeside, ParameterStack::SliderBelow}) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", slider " << place);
            ParameterStack stack(orientation, place | ParameterStack::SunkenSeparators);
            stack.addSpinBox("a", "A", 0, 9, 0, {}, false);
            stack.addSpinBox("b", "B", 0, 9, 0, {}, false);
            // Without this, isVisible would be false for each child, whatever setVisible did to
            // it.
            stack.show();

            const auto items = stack.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            // Two parameters of three widgets each and one separator make 7. Hiding "b" takes its
            // three and the separator, which leaves 3.
            ASSERT_EQ(items.size(), 7);
            QRegion taken;
            for (const QWidget* item : items) {
                // Each widget is held against the union of those before it, so an overlap of any
                // two is found.
                EXPECT_FALSE(taken.intersects(item->geometry()));
                taken += item->geometry();
            }
            stack.setVisible("b", false);
            EXPECT_EQ(std::ranges::count_if(items, &QWidget::isVisible), 3);
        }
    }
}

TEST(Slider, NudgesItselfOnlyWhileNobodyTakesTheRequest)
{
    Slider slider(Qt::Horizontal);
    slider.setNudgeButtons({}, {}, true);
    slider.slider()->setValue(5);
    const auto buttons = slider.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);

    int requests = 0;
    // Only the upward request has a receiver. The slider steps down by itself from 5 to 4, while
    // the upward click raises the count and leaves the value alone, so the order of the two
    // buttons does not matter.
    QObject::connect(&slider, &Slider::requestNudgeUp, [&] { ++requests; });
    buttons[0]->click();
    buttons[1]->click();
    EXPECT_EQ(slider.slider()->value(), 4);
    EXPECT_EQ(requests, 1);
}

class ClickFilter : public testing::Test {
protected:
    ClickFilter()
    {
        // The interval belongs to the whole application. `usualInterval` is initialized before
        // this body runs, so it holds the old value that the destructor puts back.
        QApplication::setDoubleClickInterval(1);
        widget.installEventFilter(filter);
        QObject::connect(filter, &MouseClickFilter::singleClick, [this](auto* e) { singles << e->pos(); });
        QObject::connect(filter, &MouseClickFilter::doubleClick, [this](auto* e) { doubles << e->pos(); });
    }

    ~ClickFilter() override { QApplication::setDoubleClickInterval(usualInterval); }

    void send(QEvent::Type type, QPoint position)
    {
        // The event lives on the stack, which is enough because sendEvent delivers it before it
        // returns.
        QMouseEvent event(type, position, position, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }

    bool settle()
    {
        // Runs the event loop while it waits, and gives false if the filter is still active when
        // the time is up.
        return QTest::qWaitFor([this] { return !filter->isActive(); });
    }

    const int usualInterval = QApplication::doubleClickInterval();
    QWidget widget;
    MouseClickFilter* filter = new MouseClickFilter(&widget);
    QList<QPoint> singles;
    QList<QPoint> doubles;
};

TEST_F(ClickFilter, TellsADoubleClickFromASingleOne)
{
    // The release that ends a double click must not count as a single click of its own.
    for (const auto type :
         {QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        send(type, {1, 1});
    send(QEvent::MouseButtonRelease, {2, 2});
    // A second click could still turn this one into a double click, so nothing is announced before
    // the filter has settled.
    EXPECT_TRUE(singles.isEmpty());
    ASSERT_TRUE(settle());
    EXPECT_EQ(doubles, QList{QPoint(1, 1)});
    EXPECT_EQ(singles, QList{QPoint(2, 2)});
}

TEST_F(ClickFilter, AClickThatArrivesDuringAnAnnouncementGetsItsOwn)
{
    // Sends a second click from inside the announcement of the first. The connection has to be
    // single-shot, or the announcement of (2, 2) would send yet another click, and so on without
    // end.
    QObject::connect(
        filter, &MouseClickFilter::singleClick, filter,
        [this] {
            send(QEvent::MouseButtonRelease, {2, 2});
        },
        Qt::SingleShotConnection);
    send(QEvent::MouseButtonRelease, {1, 1});
    ASSERT_TRUE(settle());
    EXPECT_EQ(singles, (QList{QPoint(1, 1), QPoint(2, 2)}));
}

} // namespace
