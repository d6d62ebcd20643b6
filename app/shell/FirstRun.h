#pragma once

#include <QCoreApplication>

/// What the user sees before the very first main window.
class FirstRun {
    Q_DECLARE_TR_FUNCTIONS(FirstRun)

public:
    /// Shows the agreement unless it was accepted before. False when the user declines it.
    static bool run();

    static bool isDue();

private:
    static bool askForAgreement();
};
