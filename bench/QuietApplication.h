#pragma once

#include <QApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <iostream>

/// The toolkit's application of a bench that draws or saves: off screen, quiet, the engine's trace silenced,
/// and with settings of its own that vanish with it, so that no user's are read or changed.
class QuietApplication {
public:
    QuietApplication(int& argc, char** argv) : application_(offscreen(argc), argv)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
        QLoggingCategory::setFilterRules("default.debug=false\ndefault.warning=false");
    }

private:
    /// Before the application is made, which reads the platform.
    static int& offscreen(int& argc)
    {
        std::cout.setstate(std::ios::failbit);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }

    QApplication application_;
    QTemporaryDir settings_;
};
