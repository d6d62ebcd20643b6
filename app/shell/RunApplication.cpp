#include "shell/RunApplication.h"

#include "host/HostError.h"
#include "shell/OvAppStandAlone.h"
#include "support/AppLog.h"
#include "window/AboutBox.h"

#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>

namespace {

int run(int& argc, char** argv)
{
    CommandLine line = CommandLine::decode(argc, argv);
    if (const QString reason = line.whyNoDisplay(QProcessEnvironment::systemEnvironment()); !reason.isEmpty())
        throw HostError(reason);
    OvAppStandAlone app(std::move(line), argc, argv);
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

int fail(ExitStatus status, const char* reason)
{
    printFailure(reason);
    appLog() << "Exiting with status " << status << ": " << QString::fromUtf8(reason);
    return status;
}

} // namespace

void printFailure(const char* reason)
{
    std::fprintf(stderr, "orvale: %s\n", reason);
    std::fflush(stderr);
}

int runApplication(int& argc, char** argv)
{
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
