#include "shell/RunApplication.h"

#include "host/HostError.h"
#include "shell/OvAppStandAlone.h"
#include "support/AppLog.h"
#include "support/RunLimits.h"
#include "support/SettingsMirror.h"
#include "window/AboutBox.h"

#include <QProcessEnvironment>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <new>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int fail(ExitStatus status, const char* reason)
{
    printFailure(reason);
    endWithStatusAtFaults(status);
    SettingsMirror::copyBeforeTheRunEnds(settingsPatience);
    // Short of memory, the log may find no room for the line; the run ends all the same.
    try {
        appLog() << "Exiting with status " << status << ": " << QString::fromUtf8(reason);
    } catch (const std::bad_alloc&) {
    }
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

std::terminate_handler previousTerminateHandler = nullptr;

/// Where nothing handles what was thrown. Ends the run there, as it is.
[[noreturn]] void endAtUnhandledException()
{
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            endForLackOfMemory("out of memory");
        } catch (const std::exception& error) {
            std::_Exit(fail(ExitFailure, error.what()));
        } catch (...) {
            std::_Exit(fail(ExitFailure, "unknown error"));
        }
    }
    previousTerminateHandler();
    std::abort();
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
    if (const QString reason = whyTooFewDescriptors(); !reason.isEmpty())
        throw HostError(reason);
    // The toolkit would hand the contents of each window that is drawn at a new size to the display in memory
    // shared with it, and wait for ever for the descriptor of that memory where the run may open no more
    // files: the first box, dialog or resize after the limit was reached would hang the window, unsaved work
    // and all. Without it the contents go to the display over the connection that is open already.
    constexpr const char* sharedContents = "QT_XCB_NO_MITSHM";
    const bool sharingChosen = qEnvironmentVariableIsSet(sharedContents);
    if (!sharingChosen)
        qputenv(sharedContents, "1");
    OvAppStandAlone app(std::move(line), argc, argv);
    // Read as the toolkit met the display; the programs that the run starts meet it their own way.
    if (!sharingChosen)
        qunsetenv(sharedContents);
    return runWindow(app);
}

} // namespace

void printFailure(const char* reason)
{
    std::fprintf(stderr, "orvale: %s\n", reason);
    std::fflush(stderr);
}

void endForLackOfMemory(const char* reason)
{
    std::_Exit(fail(ExitOutOfMemory, reason));
}

namespace {

std::atomic<int> statusAtFaults{ExitFailure};

extern "C" void endWithTheStatusToldOf(int)
{
    ::_exit(statusAtFaults.load());
}

} // namespace

void endWithStatusAtFaults(ExitStatus status)
{
    statusAtFaults = status;
    struct sigaction ending {};
    ending.sa_handler = endWithTheStatusToldOf;
    sigemptyset(&ending.sa_mask);
    for (const int number : {SIGABRT, SIGTRAP, SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        ::sigaction(number, &ending, nullptr);
}

void endRunAtUnhandledExceptions()
{
    if (!previousTerminateHandler)
        previousTerminateHandler = std::set_terminate(endAtUnhandledException);
}

void failWritesThatTheSystemWouldEndTheRunFor()
{
    // Caught rather than ignored: a signal that is ignored stays so in the programs that the run starts.
    struct sigaction caught {};
    caught.sa_handler = [](int) {};
    caught.sa_flags = SA_RESTART;
    sigemptyset(&caught.sa_mask);
    for (const int number : {SIGXFSZ, SIGPIPE})
        ::sigaction(number, &caught, nullptr);
}

int runApplication(int& argc, char** argv)
{
    // Told before anything that needs the stack that is lacking, the log and the unwinding of what is thrown
    // among them.
    if (const QString reason = whyTooSmallAStack(); !reason.isEmpty()) {
        printFailure(qUtf8Printable(reason));
        return ExitFailure;
    }
    shareOneArenaUnderACap();
    failWritesThatTheSystemWouldEndTheRunFor();
    endRunAtUnhandledExceptions();
    // Of what is thrown, only the errors that the run reports are handled here. Lack of memory is not: it
    // ends the run where it was thrown, with nothing unwound.
    try {
        return run(argc, argv);
    } catch (const std::runtime_error& error) {
        return fail(ExitFailure, error.what());
    } catch (const std::logic_error& error) {
        return fail(ExitFailure, error.what());
    }
}
