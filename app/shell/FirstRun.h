#pragma once

#include <QCoreApplication>

/// What the user sees before the very first main window.
class FirstRun {
    Q_DECLARE_TR_FUNCTIONS(FirstRun)

public:
    /// Shows the agreement unless it was accepted before, and then the hosts' plug-ins if they are
    /// installed. False when the user declines the agreement.
    static bool run();

    static bool isDue();

private:
    static bool askForAgreement();
    static void offerPlugins();
};
