#include "shell/RunApplication.h"

#include "shell/OvApp.h"
#include "support/AppLog.h"
#include "window/AboutBox.h"

#include <cstdio>
#include <cstdlib>

namespace {

int run(int& argc, char** argv)
{
    OvApp app(CommandLine::decode(argc, argv), argc, argv);
    if (app.commandLine().aboutOnly) {
        AboutBox().exec();
        return EXIT_SUCCESS;
    }
    if (!app.init())
        return EXIT_SUCCESS;
    app.createMainWindow();
    return app.exec();
}

int fail(ExitStatus status, const char* reason)
{
    std::fprintf(stderr, "orvale: %s\n", reason);
    appLog() << "Exiting with status " << status << ": " << reason;
    return status;
}

} // namespace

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
