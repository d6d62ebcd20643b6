/*
 * Picks the newest readable report, compares its time with the one kept in the settings, and asks
 * about it only if it is later. Older reports are passed over, even when several are new.
 */
#include "shell/CrashCheck.h"

#include "support/HelpLinks.h"
#include "support/MainFrame.h"
#include "support/ProductStrings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

namespace {
constexpr char LastReportedKey[] = "lastCrashReported";
}

void checkForPreviousCrash(const QDir& crashFolder)
{
    const QFileInfoList newestFirst =
        crashFolder.entryInfoList({"*orvale.*"}, QDir::Files | QDir::Readable, QDir::Time);
    if (newestFirst.isEmpty())
        return;
    const QFileInfo& report = newestFirst.first();
    QSettings settings;
    const QDateTime lastReported = settings.value(LastReportedKey).toDateTime();
    // Without a stored time the date is invalid, so the first report found is shown. An equal time
    // counts as already told.
    if (lastReported.isValid() && report.lastModified() <= lastReported)
        return;
    // Stored before the question, so that answering No also settles this report.
    settings.setValue(LastReportedKey, report.lastModified());

    const QString text =
        QCoreApplication::translate("OvApp", "%1 stopped unexpectedly, and the system wrote a report:\n%2\n\n"
                                             "Would you like to open its folder, to send the report to "
                                             "whoever gave you the program?")
            .arg(ProductStrings::displayName, report.filePath());
    QMessageBox box(QMessageBox::Question, ProductStrings::displayName, text,
                    QMessageBox::Yes | QMessageBox::No, dialogParent());
    // Keeps characters in the path from being read as markup.
    box.setTextFormat(Qt::PlainText);
    if (box.exec() == QMessageBox::Yes)
        openAddress(QUrl::fromLocalFile(report.absolutePath()));
}
