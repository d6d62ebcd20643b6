#include "shell/OvApp.h"

#include "document/WkModel.h"
#include "shell/CrashCheck.h"
#include "shell/FirstRun.h"
#include "shell/OvAppStyleMac.h"
#include "shell/OvApplication.h"
#include "shell/RoomToDraw.h"
#include "shell/RunApplication.h"
#include "shell/WebCheck.h"
#include "support/AppLog.h"
#include "support/AppLogStream.h"
#include "support/DistributorConfig.h"
#include "support/HeldFaces.h"
#include "support/OvAppPrefsStore.h"
#include "support/ProductStrings.h"
#include "support/SettingsFolder.h"
#include "support/SettingsMirror.h"
#include "support/SystemNames.h"
#include "support/ThreadStart.h"
#include "window/OvMainWindow.h"

#include <QFile>
#include <QLibraryInfo>
#include <QSettings>
#include <QSplashScreen>
#include <QStringList>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char TranslationFolderKey[] = "TransDir";

OvApp* theApp = nullptr;

QtMessageHandler previousHandler = nullptr;

/// While the toolkit starts: it gives up with a fatal message when it finds no display, which would abort
/// the process, and a host would then learn nothing from the status.
void endAtToolkitsFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        previousHandler(type, context, message);
        return;
    }
    printFailure(qPrintable(message));
    std::_Exit(ExitFailure);
}

/// Before any picture is read, while there is room for threads. Without them the run cannot be relied on,
/// and cannot even end normally: the toolkit would wait for the missing threads there too.
void keepThreadsOrEnd()
{
    const char* reason = nullptr;
    if (!keepToolkitThreads())
        reason = "out of memory: the system could not start the threads that convert pictures";
    else if (!startToolkitServiceThread())
        reason = "out of memory: the system could not start the thread that speaks to the desktop's services";
    else
        return;
    appLog() << "Exiting with status " << ExitOutOfMemory << ": " << reason;
    printFailure(reason);
    std::_Exit(ExitOutOfMemory);
}

void installTranslation(const QString& name, const QString& folder)
{
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(), name, "_", toolkitFolderName(folder)))
        QCoreApplication::installTranslator(translator);
}

} // namespace

OvApp::OvApp(CommandLine commandLine, int& argc, char** argv) : commandLine_(std::move(commandLine))
{
    theApp = this;
    setLaunchMode(commandLine_.mode);
    QCoreApplication::setOrganizationName(ProductStrings::makerShortName);
    QCoreApplication::setApplicationName(ProductStrings::settingsName);
    QCoreApplication::setApplicationVersion(ProductStrings::version);
    QGuiApplication::setDesktopFileName("orvale");
    const QString settingsRefusal = keepSettingsInTheirFolder();

    toolkitArguments_.assign(argv, argv + 1);
    const int end = std::min(commandLine_.endOfToolkitWords, argc);
    toolkitArguments_.insert(toolkitArguments_.end(), argv + std::min(commandLine_.firstToolkitWord, end),
                             argv + end);
    toolkitArgumentCount_ = int(toolkitArguments_.size());
    toolkitArguments_.push_back(nullptr);
    previousHandler = qInstallMessageHandler(endAtToolkitsFatalMessage);
    toolkit_ = std::make_unique<OvApplication>(toolkitArgumentCount_, toolkitArguments_.data());
    qInstallMessageHandler(AppLogStream::messageHandler);
    new DrawWhereThereIsRoom(toolkit_.get());
    keepThreadsOrEnd();
    settingsMirror_ = SettingsMirror::start();
    QStringList leftByToolkit;
    for (int i = 1; i < toolkitArgumentCount_; ++i)
        leftByToolkit << nameAsRead(toolkitArguments_[i]);
    commandLine_.takeFileFrom(leftByToolkit);
    appLog() << ProductStrings::name << ' ' << ProductStrings::version << ", Qt " << qVersion();
    if (!settingsRefusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(settingsRefusal));
        appLog() << settingsRefusal;
    }

    loadTranslations();
    QApplication::setStyle(new OvAppStyleMac);
    // While the files that the window needs can still be opened: the boxes that tell of a shortage of them
    // are drawn in these faces too.
    if (!holdFacesOf(QApplication::font()))
        appLog() << "Some faces of the window's font could not be opened";
    QApplication::setWindowIcon(QIcon(":/images/orvale.png"));
    WindowHost::install(this);
}

OvApp::~OvApp()
{
    closeDocument();
    OvAppPrefsStore::destroyInstance();
    WindowHost::install(nullptr);
    theApp = nullptr;
}

OvApp* OvApp::instance()
{
    return theApp;
}

void OvApp::loadTranslations()
{
    const QString besideProgram = QCoreApplication::applicationDirPath() + "/../translations";
    installTranslation("qtbase", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    installTranslation("orvale", QSettings().value(TranslationFolderKey, besideProgram).toString());
}

bool OvApp::init()
{
    return FirstRun::run();
}

void OvApp::showSplash()
{
    const QString file = DistributorConfig::instance().splashFile();
    splash_ = std::make_unique<QSplashScreen>(QIcon(file).pixmap(QPixmap(file).size()));
    splash_->show();
    QCoreApplication::processEvents();
}

void OvApp::createMainWindow()
{
    // No sooner: it would lie on top of whatever `init` has to ask or tell.
    showSplash();
    new OvMainWindow; // deletes itself when it is closed
    splash_.reset();
}

int OvApp::exec()
{
    // Floating panels are windows too, but only the main one decides when the run is over.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(
        OvMainWindow::instance(), &QObject::destroyed, toolkit_.get(), [] { QCoreApplication::exit(); },
        Qt::QueuedConnection);
    const int status = QApplication::exec();
    closeDocument();
    return status;
}

void OvApp::closeDocument()
{
    delete OvMainWindow::instance();
    WkModel::destroyInstance();
}

QString OvApp::fileToOpen() const
{
    return commandLine_.file.isEmpty() ? toolkit_->requestedFile() : commandLine_.file;
}

void OvApp::runStartUpChecks()
{
    splash_.reset();
    checkForPreviousCrash();

    const DistributorConfig& distributor = DistributorConfig::instance();
    const auto check = [](const QString& title, const QString& settingsGroup, const QUrl& address) {
        if (address.isEmpty())
            return;
        auto* request = new WebCheck(title, settingsGroup, OvMainWindow::instance());
        QObject::connect(request, &WebCheck::finished, request, &QObject::deleteLater);
        request->start(address);
    };
    check(tr("Updates"), "UpdateCheck", distributor.updatesAddress());
    check(tr("Latest News"), "NewsCheck", distributor.newsAddress());
}
