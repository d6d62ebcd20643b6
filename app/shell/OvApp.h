#pragma once

#include "shell/CommandLine.h"
#include "window/WindowHost.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

class OvApplication;
class SettingsMirror;
class QSplashScreen;

/// The application object: starts what the whole run needs, in order, and takes it down again.
class OvApp : public WindowHost {
    Q_DECLARE_TR_FUNCTIONS(OvApp)

public:
    /// `argc` and `argv` are main's, and must outlive the object. The toolkit sees only the words from
    /// `CommandLine::firstToolkitWord` to `CommandLine::endOfToolkitWords`; of a stand-alone launch's, the
    /// first that it leaves is the file, unless "--" named one.
    /// Should the toolkit find no display after all, the process ends with `ExitFailure` and its reason.
    OvApp(CommandLine commandLine, int& argc, char** argv);
    ~OvApp() override;

    /// Null while there is none.
    static OvApp* instance();

    /// Everything that comes before the main window. False when the user declines the agreement.
    virtual bool init();
    void createMainWindow();
    /// Runs the event loop until the main window has closed and is gone. Returns the loop's status.
    int exec();

    const CommandLine& commandLine() const { return commandLine_; }
    HostResult hostResult() const { return hostResult_; }

    QString fileToOpen() const override;
    void setHostResult(HostResult result) override { hostResult_ = result; }
    void runStartUpChecks() override;

protected:
    /// Takes down the window and the document. A host's images must live until then.
    void closeDocument();

private:
    void loadTranslations();
    void showSplash();

    CommandLine commandLine_;
    HostResult hostResult_ = HostResult::Apply;
    /// The program's name and the words that the toolkit may take, which it keeps for as long as it lives.
    std::vector<char*> toolkitArguments_;
    int toolkitArgumentCount_ = 0;
    /// Ends after the toolkit, so that every setting written until then reaches the disk.
    std::unique_ptr<SettingsMirror> settingsMirror_;
    std::unique_ptr<OvApplication> toolkit_;
    std::unique_ptr<QSplashScreen> splash_;
};
