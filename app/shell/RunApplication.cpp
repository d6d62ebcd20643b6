#include "shell/RunApplication.h"

#include "host/HostError.h"
#include "shell/OvAppStandAlone.h"
#include "support/AppLog.h"
#include "window/AboutBox.h"

#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <sys/resource.h>

namespace {

int fail(ExitStatus status, const char* reason)
{
    printFailure(reason);
    appLog() << "Exiting with status " << status << ": " << QString::fromUtf8(reason);
    return status;
}

/// Each thread that allocates is given an allocation arena of its own, which reserves 64 MB of address space
/// however little it holds. Where the address space is capped, a dozen threads of the engine would spend most
/// of the cap on reservations, and the window would find none left to draw in; so every thread then shares
/// one arena. Before any thread is started.
void shareOneArenaUnderACap()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
}

/// The window's part of the run, from the first-run agreement to the hand-back.
int runWindow(OvAppStandAlone& app)
{
    if (app.commandLine().aboutOnly) {
        AboutBox().exec();
        return EXIT_SUCCESS;
    }
    // A host that shares its buffers learns from the status alone whether they hold a cut-out.
    const bool exitsWithHostResult = app.commandLine().mode == LaunchMode::SharedBuffers;
    if (!app.init())
        return exitsWithHostResult ? int(HostResult::Discarded) : EXIT_SUCCESS;
    app.createMainWindow();
    const int loopStatus = app.exec();
    app.requireHandedBack();
    return exitsWithHostResult ? int(app.hostResult()) : loopStatus;
}

int run(int& argc, char** argv)
{
    CommandLine line = CommandLine::decode(argc, argv);
    if (const QString reason = line.whyNoDisplay(QProcessEnvironment::systemEnvironment()); !reason.isEmpty())
        throw HostError(reason);
    OvAppStandAlone app(std::move(line), argc, argv);
    try {
        return runWindow(app);
    } catch (const std::bad_alloc&) {
        endForLackOfMemory("out of memory");
    }
}

} // namespace

void printFailure(const char* reason)
{
    std::fprintf(stderr, "orvale: %s\n", reason);
    std::fflush(stderr);
}

// The toolkit does not survive an allocation that failed inside it: a widget may be left half made, and
// taking the toolkit down would touch it. So nothing is torn down.
void endForLackOfMemory(const char* reason)
{
    std::_Exit(fail(ExitOutOfMemory, reason));
}

int runApplication(int& argc, char** argv)
{
    shareOneArenaUnderACap();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail(ExitOutOfMemory, "out of memory");
    } catch (const std::exception& error) {
        return fail(ExitFailure, error.what());
    } catch (...) {
        return fail(ExitFailure, "unknown error");
    }
}
