/*
 * Checks what surrounds the program's start: how the words of the command line choose a kind of
 * launch, when a missing display refuses it, which boxes the web and crash checks show, and how
 * writes fail at the system's limits. The command line tests share one helper that puts the
 * program's name in front and decodes, then compare fields of the result. The dialog tests set up
 * whatever answers boxes before the check that may open one. Style and icon theme belong to the
 * whole process, so the tests that change them end by setting them again. The last test changes
 * limits and standard output, so its work runs in child processes.
 */
#include "app/harness/Dialogs.h"
#include "app/harness/Files.h"
#include "app/harness/Servers.h"
#include "host/HostError.h"
#include "shell/CommandLine.h"
#include "shell/CrashCheck.h"
#include "shell/OvAppStyleMac.h"
#include "shell/RunApplication.h"
#include "shell/WebCheck.h"
#include "support/DistributorConfig.h"
#include "support/SafeWrite.h"

#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

/// Decodes the words that follow the program's name.
CommandLine decodeWords(std::vector<const char*> words)
{
    // The words come by value, so the name goes in front without touching the caller's table:
    // {"a.png"} becomes {"orvale", "a.png"} and the count passed on is 2.
    words.insert(words.begin(), "orvale");
    return CommandLine::decode(int(words.size()), words.data());
}

} // namespace

// The launch word and the exact number of values decide together: "--xmlgp" and "--aperture" take
// one value, "--gp" takes seven. Without a launch word the program runs alone, and of two names
// only the first becomes the file.
TEST(CommandLine, OnlyTheExactWordCountsMakeAHostLaunch)
{
    const struct {
        std::vector<const char*> words;
        LaunchMode mode;
        QString file;
    } cases[] = {
        {{}, LaunchMode::StandAlone, ""},
        {{"a.png", "b.png"}, LaunchMode::StandAlone, "a.png"},
        {{"--xmlgp", "ü.ovpx"}, LaunchMode::ControlFile, "ü.ovpx"},
        {{"--aperture", "-reverse"}, LaunchMode::ExternalEditor, "-reverse"},
        {{"--gp", "3", "4", "10", "10", "8", "0", "name"}, LaunchMode::SharedBuffers, ""},
    };
    // The names in brackets bind to the struct's members by position, so a member added to a table
    // has to be added here at the same place.
    for (const auto& [words, mode, file] : cases) {
        const CommandLine line = decodeWords(words);
        EXPECT_EQ(line.mode, mode);
        EXPECT_EQ(line.file, file);
    }
}

// A wrong count, too few or too many, throws a HostError and never falls back to a run alone that
// would take "--xmlgp" for a file.
TEST(CommandLine, ALaunchWordWithTheWrongNumberOfValuesIsRefusedWithItsUsage)
{
    const struct {
        std::vector<const char*> words;
        const char* usage;
    } cases[] = {
        {{"--xmlgp"}, "orvale --xmlgp CONTROL_FILE"},
        {{"--xmlgp", "a", "b"}, "orvale --xmlgp CONTROL_FILE"},
        {{"--aperture"}, "orvale --aperture PICTURE"},
        {{"--gp"}, "orvale --gp RESULT_FD SOURCE_FD WIDTH HEIGHT BITS BYTE_ORDER NAME"},
        {{"--gp", "3", "4"}, "orvale --gp RESULT_FD SOURCE_FD WIDTH HEIGHT BITS BYTE_ORDER NAME"},
    };
    for (const auto& [words, usage] : cases) {
        // The launch word is not itself a value: {"--gp", "3", "4"} holds three words, so the
        // message has to say "gives 2".
        const QString given = QString::number(words.size() - 1);
        try {
            decodeWords(words);
            // Reached only when decoding did not throw. It records the failure and lets the
            // remaining rows run.
            ADD_FAILURE() << "accepted " << words[0] << " with " << given.toStdString() << " values";
        } catch (const HostError& error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.contains(usage)) << error.what();
            EXPECT_TRUE(text.contains("gives " + given)) << error.what();
        }
    }
}

// Values from a host may look like the toolkit's own options, such as a name "-platform". If they
// reached the toolkit it would act on them, so a host launch hands it an empty list, while
// "--about" and a run alone pass their words on.
TEST(CommandLine, TheToolkitSeesNoneOfAHostLaunchsValuesHoweverTheyLook)
{
    const struct {
        std::vector<const char*> words;
        QStringList toolkitWords;
        QString file;
    } cases[] = {
        {{"--gp", "3", "4", "10", "10", "8", "-display", ":77"}, {}, ""},
        {{"--gp", "3", "4", "10", "10", "-platform", "offscreen", "-reverse"}, {}, ""},
        {{"--gp", "-style", "fusion", "10", "10", "8", "-stylesheet", "x.qss"}, {}, ""},
        {{"--xmlgp", "-reverse"}, {}, "-reverse"},
        {{"--aperture", "-platform"}, {}, "-platform"},
        {{"--about", "-reverse"}, {"-reverse"}, ""},
        {{"-style", "fusion", "photo.jpg"}, {"-style", "fusion", "photo.jpg"}, "-style"},
    };
    for (const auto& [words, toolkitWords, file] : cases) {
        SCOPED_TRACE(words.front());
        const CommandLine line = decodeWords(words);
        EXPECT_EQ(line.toolkitWords, toolkitWords);
        // Counted with the program's name.
        EXPECT_EQ(line.firstToolkitWord, int(words.size()) + 1 - int(toolkitWords.size()));
        // In a run alone the file is at first simply the first word, even an option such as
        // "-style"; takeFileFrom puts that right once the toolkit has removed its own words.
        EXPECT_EQ(line.file, file);
    }
    // Skipping five values leaves the last two, byte order and name. Decoding keeps "-display" in
    // the place of the byte order as it was given, without judging it.
    EXPECT_EQ(decodeWords({"--gp", "3", "4", "10", "10", "8", "-display", ":77"}).sharedBufferValues.mid(5),
              QStringList({"-display", ":77"}));
}

// After "--" the word is the file whatever it looks like, and the toolkit sees only the words before it; the
// words that it leaves of those name no file then.
TEST(CommandLine, TheWordAfterTheEndOfOptionsIsTheFileHoweverItLooks)
{
    const struct {
        std::vector<const char*> words;
        QStringList toolkitWords;
        // Written by hand to play the part of the words that remain after the toolkit has taken
        // its options, so no second application object is needed.
        QStringList leftByToolkit;
        QString file;
    } cases[] = {
        {{"--", "-x.png"}, {}, {}, "-x.png"},
        {{"--", "--"}, {}, {}, "--"},
        {{"-reverse", "--", "-platform"}, {"-reverse"}, {}, "-platform"},
        {{"a.png", "--", "--help", "b.png"}, {"a.png"}, {"a.png"}, "--help"},
        {{"--"}, {}, {}, ""},
        {{"-reverse", "a.png"}, {"-reverse", "a.png"}, {"a.png"}, "a.png"},
        {{"--about", "--", "-x.png"}, {"--", "-x.png"}, {"--", "-x.png"}, ""},
        {{"--aperture", "--"}, {}, {}, "--"},
    };
    for (const auto& [words, toolkitWords, leftByToolkit, file] : cases) {
        std::string given;
        for (const char* word : words)
            given += std::string(word) + ' ';
        // Three rows begin with "--", so the trace carries all the words and not just the first.
        SCOPED_TRACE(given);
        CommandLine line = decodeWords(words);
        EXPECT_EQ(line.toolkitWords, toolkitWords);
        // The end is exclusive: for {"-reverse", "--", "-platform"} the two indexes differ by 1,
        // which covers "-reverse" and leaves out the "--" itself.
        EXPECT_EQ(line.endOfToolkitWords - line.firstToolkitWord, toolkitWords.size());
        // Comes after decoding and may replace the file. With {"-reverse", "a.png"} the leftover
        // "a.png" takes the place of "-reverse", but after "--" the leftover "a.png" must not
        // displace "--help", and "--about" still ends with no file.
        line.takeFileFrom(leftByToolkit);
        EXPECT_EQ(line.file, file);
    }
}

// The toolkit would drop the mark of byte order that begins a word, and name another file.
TEST(CommandLine, AFileIsNamedByEveryByteOfItsWord)
{
    // The three rows cover the three ways to name a file: a plain word, the word after "--", and
    // the value of a launch word.
    for (const std::vector<const char*>& words :
         {std::vector<const char*>{"\xef\xbb\xbfx.png"}, std::vector<const char*>{"--", "\xef\xbb\xbf-x.png"},
          std::vector<const char*>{"--aperture", "\xef\xbb\xbfx\xc3\xa9.png"}}) {
        const CommandLine line = decodeWords(words);
        // Comparing encoded bytes, not text, shows a lost mark as a name three bytes shorter. The
        // file is the last word in each row.
        EXPECT_EQ(QFile::encodeName(line.file), QByteArray(words.back()));
    }
}

TEST(CommandLine, WithoutAnyDisplayTheLaunchIsRefusedWithTheReason)
{
    // Builds an environment that holds nothing but the given variables, so the display of the
    // machine that runs the test cannot change the result. The cut is at the first '=', which
    // makes "DISPLAY=" a variable that is set but empty.
    const auto environment = [](const QStringList& variables) {
        QProcessEnvironment values;
        for (const QString& variable : variables)
            values.insert(variable.section('=', 0, 0), variable.section('=', 1));
        return values;
    };
    const struct {
        std::vector<const char*> words;
        QStringList variables;
        // An empty DISPLAY counts as none, and a session type helps only when it is "wayland", not
        // "tty". "-platform offscreen" averts the refusal as toolkit words, but not as the last
        // values of "--gp", which the toolkit never sees.
        bool refused;
    } cases[] = {
        {{"--gp", "3", "4", "10", "10", "8", "-platform", "offscreen"}, {}, true},
        {{"--xmlgp", "job.ovpx"}, {"DISPLAY="}, true},
        {{"-platform", "offscreen"}, {}, false},
        {{"photo.png"}, {"DISPLAY=:0"}, false},
        {{"--xmlgp", "job.ovpx"}, {"WAYLAND_DISPLAY=wayland-0"}, false},
        {{"--xmlgp", "job.ovpx"}, {"QT_QPA_PLATFORM=offscreen"}, false},
        {{"--xmlgp", "job.ovpx"}, {"XDG_SESSION_TYPE=wayland"}, false},
        {{"--xmlgp", "job.ovpx"}, {"XDG_SESSION_TYPE=tty"}, true},
    };
    for (const auto& [words, variables, refused] : cases) {
        SCOPED_TRACE(testing::Message() << words.front() << ' ' << variables.join(' ').toStdString());
        const QString reason = decodeWords(words).whyNoDisplay(environment(variables));
        EXPECT_EQ(!reason.isEmpty(), refused);
        // An empty reason contains nothing, so this one comparison also holds for the rows that
        // are not refused.
        EXPECT_EQ(reason.contains("There is no display to open a window on"), refused)
            << reason.toStdString();
    }
}

TEST(DistributorConfig, FlagsDefaultToTrueAndAnAddressNeedsItsFlag)
{
    const QTemporaryDir folder;
    // The folder is still empty here, so this is the default that applies without any
    // configuration file.
    EXPECT_TRUE(DistributorConfig(folder.path()).isCheckForUpdatesEnabled());

    // The news element has an address and no flag, the updates element has an address with its
    // flag off, and the home page has no element at all.
    harness::writeFile(
        folder.filePath("distributor.xml"),
        "<distributor><news address='http://a/'/><updates enabled='false' address='http://b/'/>"
        "</distributor>");
    const DistributorConfig config(folder.path());
    EXPECT_TRUE(config.isHomePageEnabled());
    EXPECT_EQ(config.newsAddress(), QUrl("http://a/"));
    EXPECT_FALSE(config.isCheckForUpdatesEnabled());
    // The file does give an address, but it is withheld while its flag is false, so a caller that
    // looks only at the address makes no request either.
    EXPECT_TRUE(config.updatesAddress().isEmpty());
}

TEST(WebCheck, ShowsEachAnswerOnceAsPlainText)
{
    HttpServer server;
    QStringList shown;
    // Has to exist before the first check starts, as it answers the boxes. The text is noted
    // before the box is accepted.
    const harness::DialogAnswerer user([&](QDialog& dialog) {
        const auto& box = dynamic_cast<QMessageBox&>(dialog);
        // The text comes from a server. As rich text "<b>One</b>" would lose its tags and appear
        // in bold.
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        shown << box.text();
        dialog.accept();
    });
    // Each round makes a new WebCheck, so the knowledge that an answer was already shown has to
    // outlive the object. Three answers, two of them equal, give two boxes.
    for (const char* page : {"<b>One</b>", "<b>One</b>", "Two"}) {
        WebCheck check("News", "NewsCheck");
        // Connected before the start, so that a signal sent early is still counted.
        QSignalSpy finished(&check, &WebCheck::finished);
        check.start(server.serve("/news", {"text/plain", page}));
        ASSERT_TRUE(finished.wait(60'000));
        // The next round, and the end of this check, must not meet a box that is still open.
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 60'000));
    }
    EXPECT_EQ(shown, QStringList({"<b>One</b>", "Two"}));
}

TEST(CrashCheck, TellsOfOurOwnReportOnce)
{
    const QTemporaryDir crashes;
    const harness::DialogAnswerer user(QMessageBox::No);
    // A report of another program in the same folder must not lead to a box.
    harness::writeFile(crashes.filePath("_usr_bin_other.1000.crash"), "report");
    checkForPreviousCrash(crashes.path());
    EXPECT_EQ(user.boxes().size(), 0);

    harness::writeFile(crashes.filePath("_usr_lib_orvale_bin_orvale.1000.crash"), "report");
    checkForPreviousCrash(crashes.path());
    // The report is the same as in the call before, so the count of boxes stays at 1.
    checkForPreviousCrash(crashes.path());
    EXPECT_EQ(user.boxes().size(), 1);
}

TEST(OvAppStyleMac, AClickedCheckBoxDoesNotTakeTheSpaceBar)
{
    // The application takes ownership of the style and deletes the one before it, so nothing here
    // frees it.
    QApplication::setStyle(new OvAppStyleMac);
    // With TabFocus the Tab key still reaches the check box but a click does not, so the space bar
    // goes on to the widget that had the focus before the click.
    EXPECT_EQ(QCheckBox().focusPolicy(), Qt::TabFocus);
    QApplication::setStyle("Fusion");
}

// A message box looked its icon up in the icon theme's files as it was built, in allocations that the toolkit
// does not check: short of memory, the box that was to tell of it ended the run. Here the theme goes once the
// style is made, and every box still shows the icon that it had.
TEST(OvAppStyleMac, AMessageBoxShowsItsIconWithoutReadingTheTheme)
{
    const QTemporaryDir themes;
    const QString folder = themes.filePath("plain/32x32/status");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile index(themes.filePath("plain/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // An icon theme names its folders under Directories and describes each in a section of its
    // own; a picture in a folder that is not listed would not be found.
    index.write(
        "[Icon Theme]\nName=plain\nDirectories=32x32/status\n\n[32x32/status]\nSize=32\nType=Fixed\n");
    index.close();
    const struct {
        QMessageBox::Icon kind;
        const char* name;
        // Four different colours, so that a box showing the icon of another kind fails as well.
        QRgb colour;
    } boxes[] = {{QMessageBox::Information, "dialog-information", qRgb(0, 0, 255)},
                 {QMessageBox::Warning, "dialog-warning", qRgb(255, 255, 0)},
                 {QMessageBox::Critical, "dialog-error", qRgb(255, 0, 0)},
                 {QMessageBox::Question, "dialog-question", qRgb(0, 255, 0)}};
    for (const auto& box : boxes) {
        QImage icon(32, 32, QImage::Format_RGB32);
        icon.fill(box.colour);
        ASSERT_TRUE(icon.save(folder + '/' + box.name + ".png"));
    }
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    // The order matters: the theme is chosen first, the style made next, and the files removed
    // last. An icon shown after that cannot have been read from the files at that moment.
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName("plain");
    QApplication::setStyle(new OvAppStyleMac);
    ASSERT_TRUE(QDir(themes.filePath("plain")).removeRecursively());
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        const QImage shown = QMessageBox(box.kind, "Title", "Text").iconPixmap().toImage();
        ASSERT_FALSE(shown.isNull());
        // Each picture is filled with one colour, so its centre identifies it even if it was
        // scaled.
        EXPECT_EQ(shown.pixel(shown.rect().center()), box.colour);
    }
    QApplication::setStyle("Fusion");
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(theme);
}

// A save beyond the system's limit on the size of a file, or a line printed to a standard output whose reader
// had gone, ended the run with a signal, and the work that was open with it.
TEST(StartUp, AWriteThatTheSystemWouldEndTheRunForFailsAndTheRunGoesOn)
{
    // In this style the child starts the program again and runs this test up to the statement
    // under check, so it makes a folder and an old file of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QTemporaryDir folder;
    const QString path = folder.filePath("cutout.png");
    const QByteArray old(1000, 'o');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old), old.size());
    }
    const auto saveBeyondTheLimit = [&] {
        // Has to come before the write: by default a write beyond the limit raises SIGXFSZ, which
        // ends the process before any error can be returned.
        failWritesThatTheSystemWouldEndTheRunFor();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Lowers only the soft limit, to 16384 bytes. The old file of 1000 bytes fits below it,
        // the new one of 262144 bytes does not.
        limit.rlim_cur = 16 << 10;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            std::_Exit(EXIT_FAILURE);
        const QByteArray cutout(256 << 10, 'n');
        const WriteResult saved =
            writeFileSafely(path, [&](QFileDevice& file) { return file.write(cutout) == cutout.size(); });
        QFile kept(path);
        // A failed save has to leave the earlier content in place, whole and under the same name.
        const bool keptOld = kept.open(QIODevice::ReadOnly) && kept.readAll() == old;
        std::fprintf(stderr, "%s\n", qPrintable(saved.reason));
        // Success needs all three: the save reports failure, its reason is the system's text for
        // EFBIG, and the old bytes are still there. _Exit skips destructors and exit handlers, so
        // the child does not run the rest of the test program.
        std::_Exit(!saved && saved.reason == qt_error_string(EFBIG) && keptOld ? EXIT_SUCCESS : EXIT_FAILURE);
    };
    EXPECT_EXIT(saveBeyondTheLimit(), testing::ExitedWithCode(EXIT_SUCCESS), "^File too large\n$");

    const auto printWithNobodyReading = [] {
        failWritesThatTheSystemWouldEndTheRunFor();
        // With the reading end closed, a write to the pipe raises SIGPIPE, or fails with EPIPE
        // where that signal is ignored.
        int ends[2];
        if (::pipe(ends) != 0 || ::close(ends[0]) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0)
            std::_Exit(EXIT_FAILURE);
        // printf may only fill the buffer and succeed; the flush makes the write happen, so both
        // results count.
        const bool printed = std::printf("Scale: 1\n") >= 0 && std::fflush(stdout) == 0;
        std::fprintf(stderr, "%s\n", printed ? "printed" : std::strerror(errno));
        // The codes are turned round on purpose: the child succeeds when the printing failed.
        std::_Exit(printed ? EXIT_FAILURE : EXIT_SUCCESS);
    };
    EXPECT_EXIT(printWithNobodyReading(), testing::ExitedWithCode(EXIT_SUCCESS), "^Broken pipe\n$");
}
