/*
 * Puts a floating colour panel on screen and stands in as the host that the tools ask about view
 * tabs. Tests reach the panel through its buttons and pop-up menus, through presses handed
 * straight to the sampler, or through the display itself. The fixture owns both panel and tools
 * and is also the installed host, so the constructor installs it before it makes the tools, and
 * the destructor takes things down in the reverse order.
 */
#pragma once

#include "app/harness/DocumentFixture.h"
#include "panels/colour/ColourDisplay.h"
#include "panels/colour/ColourWorkspace.h"
#include "panels/colour/ColourWorkspaceSelectTool.h"
#include "tools/ToolCatalogue.h"
#include "tools/ToolHost.h"
#include "tools/ToolOptions.h"

#include <QAbstractButton>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <optional>

/// The colour workspace, on screen, with the tools and a real document.
class ColourFixture : public harness::DocumentFixture, private ToolHost {
protected:
    ColourFixture()
    {
        ToolHost::install(this);
        panel.setFloating(true, true);
        tools.emplace(ToolSites{.makeColourSampler = [this](const ToolPlacement& placement) {
            return std::make_unique<ColourWorkspaceSelectTool>(placement, &panel);
        }});
        display.setFixedSize(255, 255); // A pixel for each channel value.
        panel.userShow();
    }

    ~ColourFixture() override
    {
        // The tools go first, while the panel that the sampler points to and the installed host
        // both still exist.
        tools.reset();
        delete WkTool::toolOptions();
        ToolHost::install(nullptr);
    }

    /// 64 x 64: the left half red, the right half blue.
    static QImage redAndBlue()
    {
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QPainter(&picture).fillRect(32, 0, 32, 64, Qt::blue);
        return picture;
    }

    QAbstractButton& button(const char* name) { return *panel.findChild<QAbstractButton*>(name); }

    /// Takes the entry with that text from the next pop-up menu; dismisses a menu that has none.
    static void answerMenu(const QString& text)
    {
        // Queued before the click that opens the menu, so that it fires inside the event loop the
        // open menu runs. `text` is captured by value because this call has returned by then.
        QTimer::singleShot(0, [text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction* entry : menu->actions()) {
                if (entry->text() == text)
                    menu->setActiveAction(entry);
            }
            QTest::keyClick(menu, menu->activeAction() ? Qt::Key_Return : Qt::Key_Escape);
        });
    }

    void chooseAxis(const char* chooser, const QString& channel)
    {
        answerMenu(channel);
        button(chooser).click();
    }

    /// Clicks on the picture with the Color Sampler.
    void sample(ImagePointF point, Qt::KeyboardModifiers modifiers = {},
                Qt::MouseButton which = Qt::LeftButton)
    {
        tools->colourSampler->installSlot();
        QMouseEvent press(QEvent::MouseButtonPress, point, point, which, which, modifiers);
        tools->colourSampler->toolMousePressEvent(&press, point);
    }

    void showViewTab(ViewTab shown)
    {
        // Set first, so that `currentViewTab` already gives the new tab if the panel asks while it
        // handles the change.
        tab = shown;
        panel.viewTabChangedSlot(shown);
    }

    ViewTab tab = ViewTab::Workspace;
    ColourWorkspace panel{nullptr, nullptr, "C"};
    // Bound through `panel`, so it has to stay declared after it.
    ColourDisplay& display = *panel.display();
    std::optional<ToolCatalogue> tools;

private:
    ViewTab currentViewTab() const override { return tab; }
    void clearColourHighlight() override { panel.unHighlight(); }
    void ensureViewTab(ViewTabs allowed, ViewTab wanted) override
    {
        if (!allowed.testFlag(tab))
            showViewTab(wanted);
    }
};
