// The real program in an address space too small for what it is asked to do, as on a system short of memory.

#include "app/harness/Files.h"
#include "end_to_end/Subject.h"

namespace {

// The sanitizers' shadow memory alone takes more address space than these caps leave.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

constexpr qint64 MB = 1'000'000;

/// A photograph of 24 megapixels, as a host sends it.
QString writeLargePicture(const Desktop& desktop)
{
    const QString path = desktop.path("large.png");
    EXPECT_TRUE(subject::picture().scaled(6000, 4000).save(path));
    return path;
}

// Whatever the cap, the window opens and works, or the run ends with 11 and says so; never with a signal, and
// the host's file is as it was. At 700 MB the window was once drawn with too little left to paint in.
TEST(ShortOfMemory, AHostsLargePictureOpensInAWorkingWindowOrEndsWithElevenAndItsReason)
{
    Desktop desktop;
    desktop.acceptAgreementBeforehand();
    const QString picture = writeLargePicture(desktop);
    const QByteArray sent = harness::contentsOf(picture);
    for (const qint64 cap : {300 * MB, 700 * MB}) {
        SCOPED_TRACE(cap / MB);
        desktop.capAddressSpace(cap);
        desktop.start({"--aperture", picture});
        // The boxes that say what ran out, as the picture was read or later: of lack of memory, which is no
        // internal error.
        const auto tellsOfLackOfMemory = [&] { return desktop.windowWithKeyboard() == "Orvale 3"; };
        desktop.waitUntil("the analysis, a box or the end", [&] {
            return !desktop.editorRuns() || tellsOfLackOfMemory() ||
                   desktop.log().contains("Finding Edges in Image... - hasFinished");
        });
        if (desktop.editorRuns() && tellsOfLackOfMemory()) {
            desktop.press("Return");
            desktop.waitUntil("the end or the window", [&] {
                return !desktop.editorRuns() || desktop.windowWithKeyboard().startsWith("Orvale 3: ");
            });
        }
        if (desktop.editorRuns()) {
            desktop.waitForWindow("^Orvale 3: ");
            desktop.press("ctrl+q");
        }
        const int status = desktop.waitForExit();
        if (status == 11)
            EXPECT_TRUE(desktop.errors().contains("orvale: out of memory")) << desktop.errors().toStdString();
        else
            EXPECT_EQ(status, 0);
        EXPECT_TRUE(harness::contentsOf(picture) == sent);
    }
}

#endif

} // namespace
