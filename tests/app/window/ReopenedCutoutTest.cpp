// A saved project is the document: opened again, in a fresh window or in one that held another picture, it
// shows the cut-out that it stored, and Create Cut-Out renders that cut-out again, bit for bit, whatever work
// made it.

#include "app/panels/Controls.h"
#include "app/window/WindowFixture.h"
#include "panels/ImageBlendingWindow.h"
#include "panels/ImageEdgeFinder.h"
#include "panels/RegionalProperties.h"
#include "panels/ViewOptions.h"
#include "tools/WkTool.h"

#include <QComboBox>
#include <QSpinBox>

#include <functional>
#include <optional>

using namespace controls;

namespace {

/// A grainy disc, one pixel wider and taller than the working resolutions divide.
QImage oddDisc(QImage::Format format = QImage::Format_RGB32)
{
    // Divided by 2, 4 or 8, both 161 and 121 leave a remainder of 1 (161 = 8 x 20 + 1, 121 = 8 x
    // 15 + 1), so the reduced picture cannot cover the full one evenly.
    QImage picture(161, 121, QImage::Format_RGB32);
    // The disc's picture is 160 x 120, so the drawing below does not reach column 160 and row 120.
    // Without the fill these pixels would be uninitialised and could differ from run to run.
    picture.fill(QColor(40, 70, 190));
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // picture any more when it is converted.
    QPainter(&picture).drawImage(0, 0, harness::grainyDiscPicture());
    // The conversion comes last because QPainter cannot paint on some of the formats asked for,
    // such as Indexed8.
    return picture.convertToFormat(format);
}

/// With a clear corner and a half clear band across the disc.
QImage holed(QImage picture)
{
    QPainter painter(&picture);
    // In this mode the fill's alpha multiplies what is already there and its colour does not
    // count: 0 clears the pixels, 128 leaves about half of their alpha. An ordinary fill with
    // alpha 0 would change nothing. The picture must come with an alpha channel, as those of the
    // callers do.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(0, 0, 30, 30, QColor(0, 0, 0, 0));
    // The band covers x from 40 to 139 and y from 50 to 61. The disc reaches from x = 50 to 110,
    // so the band crosses both of its sides.
    painter.fillRect(40, 50, 100, 12, QColor(0, 0, 0, 128));
    return picture;
}

// Holds the user's moves and the one procedure that the tests share. A test is a table of works;
// each is made in a new window, saved, and compared after the project has been opened again in
// three ways: in a fresh window, over another document, and by Revert Project. Two images are
// carried through: the output that was stored, and the one that the saved masks render, which
// differ when a work goes on after its cut-out.
class ReopenedCutout : public WindowFixture {
protected:
    // The rows are filled in by position, so one that sets the last member has to name its picture
    // as well, even where that is the default one.
    struct Work {
        const char* name;
        std::function<void()> make;
        QImage picture = harness::grainyDiscPicture();
        /// Whether the work ends with Create Cut-Out, or leaves the output as it has made it.
        bool endsWithCutout = true;
    };

    /// Whether the works are done again where the panels restore their options from the last session,
    /// which are then the last window's; the project's are those that hold once it has opened.
    enum class Options { Default, AlsoRestored };

    /// For each work on a fresh window: cut out, save, and open again in other ways. The project shows the
    /// output that it stored, and renders the cut-out that its masks rendered as they were saved.
    void expectTheSameCutoutAfterReopening(std::span<const Work> table, Options options = Options::Default)
    {
        // The second round runs for Options::AlsoRestored alone. The whole table is done with
        // defaults first, then again with restored options.
        for (const bool restoring : {false, true}) {
            if (restoring && options == Options::Default)
                break;
            SCOPED_TRACE(restoring ? "with options restored from the last session" : "with defaults");
            for (const Work& work : table)
                expectTheSameCutoutAfterReopening(work, restoring);
        }
    }

    void expectTheSameCutoutAfterReopening(const Work& work, bool restoring)
    {
        // The checks are shared by all rows, so the trace is what tells which work failed. A
        // failed ASSERT leaves this function but not the loop that calls it: the next row still
        // runs, and may find this row's window open.
        SCOPED_TRACE(work.name);
        quit(); // After a failure, the last work's window.
        // The work begins where the last work's other windows have left no options.
        for (const char* panel : {"EdgeDetectionOptions", "BlendingOptions", "ViewOptions"})
            QSettings().remove(panel);
        // Set before the window starts and not touched again until the next work, so that the
        // three windows started below all run under the same choice.
        OvAppPrefsStore::instance()->setPersistOptions(restoring);
        start();
        open(work.picture, "work.png");
        {
            // Lives for the work alone. The block ends before the project is saved, so a dialog
            // that came up then would not be answered here.
            const harness::DialogAnswerer user = agreeingUser();
            work.make();
            if (work.endsWithCutout)
                choose("Create Cut-Out");
        }
        // A deep copy, since the pointer leads into the model, whose image the next render
        // replaces and whose window is soon to quit.
        const QImage stored = model().cutoutImage()->copy();
        // Guards against a row that proves nothing: if the output were still the source picture,
        // the comparisons after reopening could succeed without a cut-out.
        if (work.endsWithCutout) {
            ASSERT_NE(stored, model().sourceImage()->image()) << "The work made no cut-out";
        }
        const QString project = path("work.ovpj");
        // Saved before the cut-out is rendered once more, so that the file holds the output as the
        // work left it. For a work that was undone after its cut-out, that output is older than
        // the masks beside it.
        ASSERT_TRUE(window().fileHandler()->writeProjectFile(project));
        // Stays empty where the document is not ready for a cut-out. The reopened project must
        // then not be ready either, which expectToShow checks.
        std::optional<QImage> rendered;
        if (model().isReadyForCutout()) {
            choose("Create Cut-Out");
            rendered = model().cutoutImage()->copy();
        }
        if (work.endsWithCutout) {
            // Also fails when nothing could be rendered, as an empty optional equals no image.
            ASSERT_EQ(rendered, stored) << "The cut-out on show was not of the masks as they are";
        }
        // Where the window that opens the project works at another resolution, the values that depend
        // on it are those of the project all the same.
        const int otherResolution = model().resolution() == 2 ? 4 : 2;

        quit();
        // The fresh window starts with the settings that another window left.
        start();
        workOnAnotherDocument(otherResolution);
        quit();
        start();
        // No user stands by here: a new window has no work to give up, so opening the project
        // should ask nothing.
        window().fileHandler()->loadProject(project);
        settle();
        // Saved again as it opened, the project holds all that it held.
        const QString again = path("again.ovpj");
        // Written before anything is rendered or changed in this window, so whatever loading lost
        // is missing from this file too and shows in the comparisons that follow. Writing also
        // makes it the window's current project, which is the path that the checks expect from
        // here on.
        ASSERT_TRUE(window().fileHandler()->writeProjectFile(again));
        expectToShow(again, stored, rendered, "in a fresh window");

        // As the system asks the editor to open it.
        workOnAnotherDocument(otherResolution);
        {
            // The window now holds another document with its own masks, patch and cut-out, and
            // loading over it may ask about them. The user agrees to give them up.
            const harness::DialogAnswerer user = agreeingUser();
            window().fileHandler()->loadFile(again);
            settle();
        }
        expectToShow(again, stored, rendered, "saved again, after another document");

        // Gives the reverting something to take back. The stroke runs at y = 100, below the disc,
        // which ends at y = 90; if its Keep marks survived, the cut-out rendered again would
        // differ.
        strokeWith("Keep Global Brush", {10, 100}, {150, 100});
        // Lives to the end of the function, so it answers what Revert Project asks and also what
        // closing the window may ask.
        const harness::DialogAnswerer user = agreeingUser();
        choose("Revert Project");
        expectToShow(again, stored, rendered, "reverted");
        quit();
    }

    /// Goes on wherever a box asks, giving up what is unsaved.
    static harness::DialogAnswerer agreeingUser()
    {
        return harness::DialogAnswerer([](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            // The order decides where a box has several of these buttons: one with Save, Discard
            // and Cancel is answered with Discard. The button is clicked, not the dialog accepted,
            // so that the caller sees which answer was given. A dialog that is no message box, or
            // has none of the three, is rejected.
            for (const auto answer : {QMessageBox::Yes, QMessageBox::Discard, QMessageBox::Ok}) {
                if (box && box->button(answer))
                    return box->button(answer)->click();
            }
            dialog.reject();
        });
    }

    static void expectToShow(const QString& project, const QImage& stored,
                             const std::optional<QImage>& rendered, const char* where)
    {
        SCOPED_TRACE(where);
        ASSERT_EQ(window().fileHandler()->projectPath(), project);
        // Must come before Create Cut-Out, which replaces the output on show. Counting the pixels
        // instead of comparing the images lets a failure tell a few stray pixels from another
        // picture altogether.
        EXPECT_EQ(differingPixels(*model().cutoutImage(), stored), 0) << "The stored output read back";
        // A project that has lost its masks fails here, and so does one that became ready although
        // the saved document was not.
        ASSERT_EQ(model().isReadyForCutout(), rendered.has_value());
        if (!rendered)
            return;
        choose("Create Cut-Out");
        EXPECT_EQ(differingPixels(*model().cutoutImage(), *rendered), 0) << "The cut-out rendered again";
    }

    // Gives 0 for images of the same size, format and pixels, and more than 0 for any other pair.
    static qsizetype differingPixels(const QImage& first, const QImage& second)
    {
        // Pixels cannot be paired between two sizes, so the larger area stands for the difference:
        // 160 x 120 against 161 x 121 gives 19481.
        if (first.size() != second.size())
            return std::max(first.width() * first.height(), second.width() * second.height());
        // With 16 bits for each channel the deep pictures are compared in full; in an 8-bit format
        // small differences between them would be rounded away.
        const QImage a = first.convertToFormat(QImage::Format_RGBA64);
        const QImage b = second.convertToFormat(QImage::Format_RGBA64);
        qsizetype differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* rowA = reinterpret_cast<const QRgba64*>(a.constScanLine(y));
            const auto* rowB = reinterpret_cast<const QRgba64*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x)
                differing += rowA[x] != rowB[x];
        }
        // The conversion above hides a difference in format, so it is counted as one more: equal
        // pixels in RGB32 and in RGBA64 give 1, not 0.
        return differing + (first.format() != second.format() ? 1 : 0);
    }

    /// What another document leaves behind it in the window and its settings: its own masks, a patch with
    /// edges and blending of its own, edges found with other values, and another working resolution.
    void workOnAnotherDocument(int resolution)
    {
        // The picture is 90 x 70, with a size and a middle of its own, so the moves below have
        // their own coordinates and not those of the helpers.
        open(harness::discPicture({90, 70}), "other.png");
        const harness::DialogAnswerer user = agreeingUser();
        setResolution(resolution);
        choose("Keep Local Brush");
        drag({45, 35}, {50, 35});
        choose("Rectangle Patch");
        drag({20, 15}, {70, 50});
        toggle(group(patchPanel(), "Analyze Patch Separately"));
        sliderIn(patchPanel(), "Number of Edges").setValue(90);
        // The edge values wait for Apply, while the blending values set below need none. Leaving
        // out this call would leave the patch with the edges it had.
        apply(patchPanel());
        toggle(group(patchPanel(), "Complex Edge Blending"));
        sliderIn(imageBlending(), "Intelligent Blending").setValue(0);
        chooseBlendWidth(0);
        sliderIn(edgeFinder(), "Number of Edges").setValue(20);
        sliderIn(edgeFinder(), "Edge Width Threshold").setValue(5);
        button(edgeFinder(), "High").click();
        apply(edgeFinder());
        choose("Create Cut-Out");
    }

    /// A bit of everything: masks, Blend along the edge, patches of two methods and a forced edge.
    static void everything()
    {
        // The order matters, as the panel works on the active patch and a new patch becomes the
        // active one. The first toggle therefore reaches the patch on the right, the second the
        // one on the left. The Blend stroke at x = 53 crosses the disc's left side, which lies at
        // about x = 58 for y = 40 and x = 50 for y = 55.
        maskTheDisc();
        patchOverTheRightEdge();
        toggle(group(patchPanel(), "Complex Edge Blending"));
        strokeWith("Rectangle Patch", {30, 30}, {60, 60});
        toggle(group(patchPanel(), "Complex Hair Blending"));
        strokeWith("Blend Exact Brush", {53, 40}, {53, 55});
        clickPolygon("Forced Edge Tool", {{80, 20}, {80, 40}});
    }

    // The user's moves, over the grainy disc of 160 x 120 whose disc of radius 30 is in the middle.

    static void deleteTheGround() { strokeWith("Delete Global Brush", {6, 6}, {6, 110}); }
    static void keepTheDisc() { strokeWith("Keep Local Brush", {75, 60}, {85, 60}); }
    static void maskTheDisc()
    {
        // No Keep stroke is made: what the Delete stroke has left undecided is for the fill to
        // mask.
        deleteTheGround();
        choose("Auto-Fill Image");
    }

    /// Leaves most of the picture for Create Cut-Out to fill along the edges found.
    static void dabBoth()
    {
        strokeWith("Delete Exact Brush", {10, 10}, {12, 10});
        strokeWith("Keep Exact Brush", {80, 60}, {82, 60});
    }

    // Serves the patch tools too, where the drag spans the rectangle or paints the patch. The tool
    // stays chosen afterwards.
    static void strokeWith(const QString& tool, ImagePointF from, ImagePointF to)
    {
        choose(tool);
        drag(from, to);
    }

    /// Clicks at each point and double-clicks the last, as the polygon tools take them.
    static void clickPolygon(const QString& tool, const QList<ImagePointF>& points)
    {
        // The list must not be empty, as its last point is used below. For the points (80, 20) and
        // (80, 40) the canvas gets a click at each and then a double click at (80, 40). A click is
        // a drag that ends where it began.
        choose(tool);
        for (const ImagePointF& point : points)
            drag(point, point);
        QTest::mouseDClick(&canvas(), Qt::LeftButton, {}, onCanvas(points.last()));
        // QTest delivers the double click and returns at once, so the work it sets off in the
        // engine has still to be waited for.
        settle();
    }

    /// A rectangle over the disc's right edge, whose Blend a stroke makes.
    static void patchOverTheRightEdge()
    {
        // At y = 60 the disc ends at x = 110, in the middle of the rectangle. The stroke keeps 5
        // pixels away from the rectangle's upper and lower sides.
        strokeWith("Rectangle Patch", {95, 35}, {125, 85});
        strokeWith("Blend Exact Brush", {110, 40}, {110, 80});
    }

    static void setResolution(int divisor)
    {
        QComboBox& box = *window().findChild<ViewOptions*>()->resolutionBox();
        // The entries carry their divisor as data. For a divisor that the box does not offer,
        // findData gives -1 and no entry is chosen, which the check below reports. That check
        // comes after the engine has settled.
        box.setCurrentIndex(box.findData(divisor));
        settle();
        ASSERT_EQ(model().resolution(), divisor);
    }

    /// Of the image's Blend Mask Width, from None to Thick.
    static void chooseBlendWidth(int index)
    {
        auto& box = first<QComboBox>(imageBlending());
        box.setCurrentIndex(index);
        // Qt sends this signal when a user picks an entry, not when code sets the index, so it has
        // to be sent by hand for the choice to count as the user's.
        emit box.activated(index);
    }

    static void apply(const QWidget& panel)
    {
        button(panel, "Apply").click();
        settle();
    }

    // The panels are looked up anew at each call because a work's windows come and go. A reference
    // kept beyond quit() would point into a window that is gone.
    static QWidget& patchPanel() { return *window().findChild<RegionalProperties*>(); }
    static QWidget& imageBlending() { return *window().findChild<ImageBlendingWindow*>(); }
    static QWidget& edgeFinder() { return *window().findChild<ImageEdgeFinder*>(); }
};

// Each brush gets a work in which its stroke has something to act on: Keep and Delete strokes
// follow a mask of the other kind, Blend and Erase strokes go over a finished one.
TEST_F(ReopenedCutout, OfEveryBrush)
{
    // The pointer is captured by value and leads to a string literal, so the work may run long
    // after this lambda has returned. Both ends of the stroke are about 22 pixels from the disc's
    // centre, within its radius of 30.
    const auto keepAcross = [](const char* brush) {
        return [brush] {
            deleteTheGround();
            strokeWith(brush, {70, 40}, {90, 80});
        };
    };
    const auto deleteAcross = [](const char* brush) {
        return [brush] {
            keepTheDisc();
            strokeWith(brush, {10, 100}, {150, 100});
        };
    };
    // Such a stroke may take all the masks, where the edges found are few.
    const auto overTheEdge = [](const char* brush) {
        return [brush] {
            maskTheDisc();
            // The stroke crosses the top of the disc, which lies at y = 30. The dabs have to come
            // after it: made before, they might go with the masks that it takes.
            strokeWith(brush, {80, 25}, {80, 35});
            dabBoth();
        };
    };
    const Work table[] = {
        {"Keep Exact", keepAcross("Keep Exact Brush")},
        {"Keep Local", keepAcross("Keep Local Brush")},
        {"Keep Global", keepAcross("Keep Global Brush")},
        {"Delete Exact", deleteAcross("Delete Exact Brush")},
        {"Delete Local", deleteAcross("Delete Local Brush")},
        {"Delete Global", deleteAcross("Delete Global Brush")},
        {"Blend Exact", overTheEdge("Blend Exact Brush")},
        {"Blend Local", overTheEdge("Blend Local Brush")},
        {"Blend Global", overTheEdge("Blend Global Brush")},
        {"Erase Exact", overTheEdge("Erase Exact Brush")},
        {"Erase Local", overTheEdge("Erase Local Brush")},
        {"Erase Global", overTheEdge("Erase Global Brush")},
        {"Auto-Fill with Keep",
         [] {
             deleteTheGround();
             choose("Auto-Fill with Keep");
         }},
        {"Auto-Fill with Delete",
         [] {
             keepTheDisc();
             choose("Auto-Fill with Delete");
         }},
        {"Clean All",
         [] {
             maskTheDisc();
             // A small Keep mark out in the ground, some 72 pixels from the disc's centre, gives
             // Clean All something out of place to deal with.
             strokeWith("Keep Exact Brush", {20, 20}, {22, 20});
             choose("Clean All");
         }},
    };
    expectTheSameCutoutAfterReopening(table);
}

TEST_F(ReopenedCutout, OfEveryPatch)
{
    // The method is the title of a group in the patch panel. It is switched on after the Blend
    // stroke, so the patch already holds a mask when its method changes.
    const auto overTheEdgeIn = [](const char* method) {
        return [method] {
            maskTheDisc();
            patchOverTheRightEdge();
            toggle(group(patchPanel(), method));
        };
    };
    const Work table[] = {
        {"rectangle",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
         }},
        {"polygon",
         [] {
             maskTheDisc();
             clickPolygon("Polygon Patch", {{95, 30}, {130, 60}, {95, 90}});
             // At x = 108 the triangle reaches from about y = 41 to y = 79, so the stroke from 40
             // to 80 goes just past it at both ends.
             strokeWith("Blend Exact Brush", {108, 40}, {108, 80});
         }},
        {"painted",
         [] {
             maskTheDisc();
             strokeWith("Patch Brush", {110, 30}, {110, 90});
             strokeWith("Blend Exact Brush", {110, 45}, {110, 75});
         }},
        {"painted, of hair, at half resolution",
         [] {
             setResolution(2);
             maskTheDisc();
             strokeWith("Patch Brush", {110, 30}, {110, 90});
             toggle(group(patchPanel(), "Complex Hair Blending"));
             strokeWith("Blend Exact Brush", {110, 45}, {110, 75});
         }},
        {"polygon, of edge blending, at a quarter",
         [] {
             setResolution(4);
             maskTheDisc();
             // The corners lie between the pixels, and between those of the reduced picture as
             // well. A project that rounded them would hold a slightly different patch.
             clickPolygon("Polygon Patch", {{95.3, 30.6}, {130.2, 60.1}, {95.7, 90.4}});
             toggle(group(patchPanel(), "Complex Edge Blending"));
             strokeWith("Blend Exact Brush", {108, 40}, {108, 80});
         }},
        {"rectangle, feathered, at an eighth",
         [] {
             setResolution(8);
             maskTheDisc();
             patchOverTheRightEdge();
             sliderIn(patchPanel(), "Intelligent Blending").setValue(0);
         }},
        {"hair", overTheEdgeIn("Complex Hair Blending")},
        {"hair with palettes of other sizes",
         [overTheEdgeIn] {
             overTheEdgeIn("Complex Hair Blending")();
             sliderIn(patchPanel(), "Complex Hair Blending").setValue(1);
         }},
        {"edge blending", overTheEdgeIn("Complex Edge Blending")},
        {"edge blending, smooth, over colours of its own",
         [overTheEdgeIn] {
             overTheEdgeIn("Complex Edge Blending")();
             QSlider& smoothness = sliderIn(patchPanel(), "Complex Edge Blending");
             smoothness.setValue(smoothness.maximum());
             // The colours are set in the model itself and not through the panel. The reference
             // belongs to the active patch, so it must not outlive it.
             BlendOpts& options = model().activeRegion()->blendingStuff().options();
             options.fgOverride_.setColour(QColor(250, 160, 20));
             options.bgOverride_.setColour(QColor(30, 60, 200));
         }},
        {"feathered",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             sliderIn(patchPanel(), "Intelligent Blending").setValue(0);
         }},
        {"with edges of its own",
         [] {
             maskTheDisc();
             strokeWith("Rectangle Patch", {95, 35}, {125, 85});
             toggle(group(patchPanel(), "Analyze Patch Separately"));
             sliderIn(patchPanel(), "Number of Edges").setValue(90);
             apply(patchPanel());
             // The stroke follows Apply so that the Local brush works with the patch's own edges
             // and not with those found before.
             strokeWith("Blend Local Brush", {110, 40}, {110, 80});
         }},
        {"previewed",
         [overTheEdgeIn] {
             overTheEdgeIn("Complex Edge Blending")();
             choose("Preview Cut-out in Patch");
         }},
        {"protected under a stroke",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             // Protection has to be on before the stroke, since it is that stroke which must leave
             // the patch's masks alone.
             choose("Protect Patch");
             strokeWith("Keep Global Brush", {60, 100}, {150, 100});
         }},
        {"following the image's blending",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             button(patchPanel(), "Use setting from entire image").click();
             // Changed in the image's panel after the patch has been told to follow it. The
             // project must therefore keep the new value for the patch, not the one from when the
             // button was clicked.
             sliderIn(imageBlending(), "Intelligent Blending").setValue(1);
         }},
        {"moved after its strokes",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             toggle(group(patchPanel(), "Complex Edge Blending"));
             choose("Select Tool");
             canvas().repaint();
             // Starts inside the patch and moves it by (-10, -5), from 95..125 by 35..85 to
             // 85..115 by 30..80. The canvas is repainted first, as in the other works that drag
             // with the Select Tool.
             drag({110, 60}, {100, 55});
         }},
        {"deleted after its strokes",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             choose("Delete Patch");
         }},
        {"with edges of its own, moved over what is left to fill",
         [] {
             strokeWith("Rectangle Patch", {95, 35}, {125, 85});
             toggle(group(patchPanel(), "Analyze Patch Separately"));
             sliderIn(patchPanel(), "Number of Edges").setValue(90);
             apply(patchPanel());
             // With so little masked, Create Cut-Out has to fill most of the picture along the
             // edges found, so the patch's own edges show in the result. The move that follows
             // takes them to another place.
             dabBoth();
             choose("Select Tool");
             canvas().repaint();
             drag({110, 60}, {95, 50});
         }},
        {"with edges of its own changed but not applied",
         [] {
             strokeWith("Rectangle Patch", {95, 35}, {125, 85});
             toggle(group(patchPanel(), "Analyze Patch Separately"));
             sliderIn(patchPanel(), "Number of Edges").setValue(90);
             apply(patchPanel());
             dabBoth();
             // From here the slider says 10 while the patch's edges were found with 90. A project
             // that took the slider's value for the one in force would fill along other edges and
             // render another cut-out.
             sliderIn(patchPanel(), "Number of Edges").setValue(10);
         }},
        {"hair over what is left to fill",
         [] {
             strokeWith("Rectangle Patch", {95, 35}, {125, 85});
             toggle(group(patchPanel(), "Complex Hair Blending"));
             dabBoth();
             strokeWith("Blend Exact Brush", {110, 40}, {110, 80});
         }},
        {"protected by its box",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             button(patchPanel(), "Protect Patch").click();
             settle();
             strokeWith("Delete Global Brush", {60, 100}, {150, 100});
         }},
        {"erased, then masked again",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             choose("Erase Mask in Patch");
             // Both dabs lie within the erased patch: (100, 60) is 20 pixels from the disc's
             // centre and so on the disc, (120, 40) is about 45 away and so on the ground. The
             // patch gets masks of both kinds again.
             strokeWith("Keep Exact Brush", {100, 60}, {102, 60});
             strokeWith("Delete Exact Brush", {120, 40}, {122, 40});
         }},
        {"auto-filled with Delete",
         [] {
             keepTheDisc();
             patchOverTheRightEdge();
             choose("Auto-Fill Patch with Delete");
         }},
        {"auto-filled",
         [] {
             deleteTheGround();
             patchOverTheRightEdge();
             choose("Auto-Fill Patch with Keep");
         }},
        {"two that overlap, the first worked on again",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             toggle(group(patchPanel(), "Complex Hair Blending"));
             // Overlaps the first patch in x from 105 to 125 and y from 55 to 85. The last stroke
             // below lies in that part, with the first patch active again, so the result depends
             // on which patch the project gives it to.
             strokeWith("Rectangle Patch", {105, 55}, {140, 100});
             toggle(group(patchPanel(), "Complex Edge Blending"));
             strokeWith("Blend Exact Brush", {100, 75}, {115, 70});
             model().setActiveRegion(model().regions().first());
             settle();
             strokeWith("Blend Exact Brush", {112, 62}, {118, 64});
         }},
        {"two",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             toggle(group(patchPanel(), "Complex Hair Blending"));
             strokeWith("Rectangle Patch", {30, 30}, {60, 60});
             toggle(group(patchPanel(), "Complex Edge Blending"));
             strokeWith("Blend Exact Brush", {53, 40}, {53, 55});
         }},
    };
    expectTheSameCutoutAfterReopening(table);
}

TEST_F(ReopenedCutout, OfForcedEdges)
{
    const Work table[] = {
        {"forced edge",
         [] {
             maskTheDisc();
             clickPolygon("Forced Edge Tool", {{80, 20}, {80, 40}});
         }},
        {"two forced edges, one over a patch",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             // This edge lies within the patch, which begins at x = 95. The next one is far
             // outside it and crosses the left side of the disc.
             clickPolygon("Forced Edge Tool", {{100, 50}, {115, 70}});
             clickPolygon("Forced Edge Tool", {{40, 60}, {55, 62}, {52, 75}});
         }},
        {"forced edge reshaped and another deleted",
         [] {
             maskTheDisc();
             clickPolygon("Forced Edge Tool", {{40, 60}, {55, 62}, {52, 75}});
             clickPolygon("Forced Edge Tool", {{80, 20}, {80, 40}});
             choose("Create Cut-Out");
             // Takes the edge made last. The one made first must remain, as the drag below pulls
             // its middle corner from (55, 62) to (50, 66).
             choose("Delete Forced Edge");
             choose("Select Tool");
             canvas().repaint();
             drag({55, 62}, {50, 66});
         }},
        {"wide forced edge",
         [] {
             maskTheDisc();
             choose("Forced Edge Tool");
             // The options belong to the tool in use, so it has to be chosen first. The width is
             // set before the edge is drawn, and must hold although clickPolygon chooses the tool
             // again.
             first<QSpinBox>(*WkTool::currentTool()->optionsWidget()).setValue(12);
             clickPolygon("Forced Edge Tool", {{80, 20}, {80, 40}});
         }},
    };
    expectTheSameCutoutAfterReopening(table);
}

TEST_F(ReopenedCutout, OfTheEdgeFindingAndBlendingOptions)
{
    const Work table[] = {
        {"edge-finding values applied",
         [] {
             sliderIn(edgeFinder(), "Number of Edges").setValue(15);
             sliderIn(edgeFinder(), "Edge Width Threshold").setValue(4);
             apply(edgeFinder());
             deleteTheGround();
             keepTheDisc();
         }},
        {"advanced edge-finding values applied",
         [] {
             button(edgeFinder(), "Low").click();
             button(edgeFinder(), "Fine").click();
             apply(edgeFinder());
             deleteTheGround();
             keepTheDisc();
         }},
        {"edge width applied, then the resolution changed",
         [] {
             sliderIn(edgeFinder(), "Edge Width Threshold").setValue(6);
             apply(edgeFinder());
             // The width was applied at full resolution and the strokes are made at half, so the
             // project has to bring back the value as it holds after the change.
             setResolution(2);
             deleteTheGround();
             keepTheDisc();
         }},
        {"a patch's own edge width, then the resolution changed",
         [] {
             strokeWith("Rectangle Patch", {95, 35}, {125, 85});
             toggle(group(patchPanel(), "Analyze Patch Separately"));
             sliderIn(patchPanel(), "Edge Width Threshold").setValue(5);
             apply(patchPanel());
             setResolution(4);
             maskTheDisc();
             strokeWith("Blend Local Brush", {110, 40}, {110, 80});
         }},
        {"edge-finding values applied over what is left to fill",
         [] {
             sliderIn(edgeFinder(), "Number of Edges").setValue(80);
             sliderIn(edgeFinder(), "Edge Width Threshold").setValue(3);
             apply(edgeFinder());
             dabBoth();
         }},
        {"edge width applied at half resolution over what is left to fill",
         [] {
             setResolution(2);
             // Here the width is applied when the resolution is already reduced; the next work
             // does it the other way round. The same 6 may thus stand for different widths in the
             // picture.
             sliderIn(edgeFinder(), "Edge Width Threshold").setValue(6);
             apply(edgeFinder());
             dabBoth();
         }},
        {"edge width applied, then the resolution changed, over what is left to fill",
         [] {
             sliderIn(edgeFinder(), "Edge Width Threshold").setValue(6);
             apply(edgeFinder());
             setResolution(4);
             dabBoth();
         }},
        {"edge-finding values changed but not applied, then the resolution changed",
         [] {
             sliderIn(edgeFinder(), "Number of Edges").setValue(90);
             sliderIn(edgeFinder(), "Edge Width Threshold").setValue(6);
             setResolution(2);
             dabBoth();
         }},
        {"a patch's own values changed but not applied, then the resolution changed",
         [] {
             strokeWith("Rectangle Patch", {95, 35}, {125, 85});
             toggle(group(patchPanel(), "Analyze Patch Separately"));
             sliderIn(patchPanel(), "Number of Edges").setValue(90);
             apply(patchPanel());
             sliderIn(patchPanel(), "Number of Edges").setValue(10);
             // Two states have to be told apart on saving: the 90 that was applied, and the 10 and
             // 6 that the sliders show when the resolution changes.
             sliderIn(patchPanel(), "Edge Width Threshold").setValue(6);
             setResolution(2);
             dabBoth();
             strokeWith("Blend Local Brush", {110, 40}, {110, 80});
         }},
        {"the resolution changed there and back with a patch of its own edges",
         [] {
             strokeWith("Rectangle Patch", {95, 35}, {125, 85});
             toggle(group(patchPanel(), "Analyze Patch Separately"));
             sliderIn(patchPanel(), "Edge Width Threshold").setValue(3);
             apply(patchPanel());
             sliderIn(edgeFinder(), "Edge Width Threshold").setValue(3);
             apply(edgeFinder());
             // A width of 3 is no multiple of 4, so if it were converted to the reduced picture in
             // whole numbers it might not come back as 3. Whatever is in force at the end is what
             // the project must hold.
             setResolution(4);
             setResolution(1);
             dabBoth();
         }},
        {"edge-finding values changed after the strokes but not applied",
         [] {
             deleteTheGround();
             keepTheDisc();
             // Changed when the strokes are done and left without Apply, so the masks still come
             // from the earlier edges.
             sliderIn(edgeFinder(), "Number of Edges").setValue(95);
         }},
        {"image blending",
         [] {
             maskTheDisc();
             sliderIn(imageBlending(), "Intelligent Blending").setValue(0);
             chooseBlendWidth(3);
             strokeWith("Keep Exact Brush", {50, 20}, {50, 30});
         }},
    };
    // The works are done a second time with restored options, because values left by the window
    // for another document could then take the place of the project's own.
    expectTheSameCutoutAfterReopening(table, Options::AlsoRestored);
}

TEST_F(ReopenedCutout, OfEveryKindOfPicture)
{
    // The resolution is set first, so that the patches and the forced edge are made on the reduced
    // picture.
    const auto atDivisor = [](int divisor) {
        return [divisor] {
            setResolution(divisor);
            everything();
        };
    };
    // The third value replaces the default picture. In the rows with alpha, the Delete stroke that
    // starts at (6, 6) begins in the clear corner, and the band crosses the disc between its two
    // patches.
    const Work table[] = {
        {"odd size", everything, oddDisc()},
        {"odd size at a quarter", atDivisor(4), oddDisc()},
        {"odd size at an eighth", atDivisor(8), oddDisc()},
        {"with alpha", everything, holed(oddDisc(QImage::Format_ARGB32))},
        {"with alpha at half", atDivisor(2), holed(oddDisc(QImage::Format_ARGB32))},
        {"deep", everything, oddDisc(QImage::Format_RGBX64)},
        {"deep with alpha", everything, holed(oddDisc(QImage::Format_RGBA64))},
        {"deep with alpha at a quarter", atDivisor(4), holed(oddDisc(QImage::Format_RGBA64))},
        {"grey", everything, oddDisc(QImage::Format_Grayscale8)},
        {"deep grey", everything, oddDisc(QImage::Format_Grayscale16)},
        {"indexed", everything, oddDisc(QImage::Format_Indexed8)},
    };
    expectTheSameCutoutAfterReopening(table);
}

TEST_F(ReopenedCutout, OfEveryStepInTheHistory)
{
    const Work table[] = {
        {"at half resolution",
         [] {
             setResolution(2);
             maskTheDisc();
             patchOverTheRightEdge();
         }},
        {"at an eighth",
         [] {
             setResolution(8);
             deleteTheGround();
             keepTheDisc();
         }},
        {"resolution changed and the work done again",
         [] {
             maskTheDisc();
             choose("Create Cut-Out");
             setResolution(4);
             // The picture is masked anew after the change of resolution, and the cut-out that
             // ends the work is made from these masks.
             maskTheDisc();
         }},
        {"resolution changed with a patch kept",
         [] {
             maskTheDisc();
             strokeWith("Rectangle Patch", {95, 35}, {125, 85});
             toggle(group(patchPanel(), "Complex Edge Blending"));
             choose("Create Cut-Out");
             setResolution(2);
             maskTheDisc();
         }},
        {"resolution changed with a forced edge and a protected patch kept",
         [] {
             maskTheDisc();
             clickPolygon("Forced Edge Tool", {{80, 20}, {80, 40}});
             strokeWith("Rectangle Patch", {95, 35}, {125, 85});
             choose("Protect Patch");
             choose("Create Cut-Out");
             setResolution(2);
             maskTheDisc();
         }},
        {"resolution changed with steps to redo",
         [] {
             maskTheDisc();
             strokeWith("Blend Exact Brush", {80, 25}, {80, 35});
             // Leaves the Blend stroke to be redone, so that the resolution changes while there is
             // a step ahead as well as steps behind.
             choose("Undo");
             setResolution(2);
             maskTheDisc();
         }},
        {"undone to a middle step",
         [] {
             deleteTheGround();
             keepTheDisc();
             strokeWith("Blend Exact Brush", {80, 25}, {80, 35});
             strokeWith("Erase Exact Brush", {50, 60}, {110, 60});
             // Four strokes and two undos leave the Delete and the Keep stroke. The masks saved
             // must be those of that step, without the Blend and Erase strokes that could still be
             // redone.
             choose("Undo");
             choose("Undo");
         }},
        {"undone and redone",
         [] {
             maskTheDisc();
             strokeWith("Blend Exact Brush", {80, 25}, {80, 35});
             choose("Undo");
             choose("Redo");
         }},
        {"reverted all, then worked again",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             clickPolygon("Forced Edge Tool", {{80, 20}, {80, 40}});
             choose("Create Cut-Out");
             choose("Revert All");
             deleteTheGround();
             keepTheDisc();
         }},
        {"cut out, then undone to a middle step",
         [] {
             deleteTheGround();
             keepTheDisc();
             strokeWith("Blend Exact Brush", {80, 25}, {80, 35});
             choose("Create Cut-Out");
             // The output still shows the Blend stroke that the masks have lost, so the stored
             // image and the rendered one may differ. The row ends without another cut-out, which
             // would make them the same again.
             choose("Undo");
         },
         harness::grainyDiscPicture(), false},
        {"cut out, then the resolution changed without the work redone",
         [] {
             maskTheDisc();
             strokeWith("Rectangle Patch", {95, 35}, {125, 85});
             clickPolygon("Forced Edge Tool", {{80, 20}, {80, 40}});
             choose("Create Cut-Out");
             // The output on show was made at full resolution and is stored as it is, though the
             // document has moved on to half.
             setResolution(2);
         },
         harness::grainyDiscPicture(), false},
        {"cut out, then previewed in a patch",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             choose("Create Cut-Out");
             toggle(group(patchPanel(), "Complex Edge Blending"));
             // The preview changes the output in the patch after the cut-out was made. The project
             // must bring back that mixture as it was shown.
             choose("Preview Cut-out in Patch");
         },
         harness::grainyDiscPicture(), false},
        {"cut out, then the mask reverted",
         [] {
             maskTheDisc();
             choose("Create Cut-Out");
             choose("Revert Mask");
         },
         harness::grainyDiscPicture(), false},
        {"mask reverted, then worked again",
         [] {
             maskTheDisc();
             patchOverTheRightEdge();
             choose("Create Cut-Out");
             choose("Revert Mask");
             maskTheDisc();
         }},
    };
    expectTheSameCutoutAfterReopening(table);
}

} // namespace
