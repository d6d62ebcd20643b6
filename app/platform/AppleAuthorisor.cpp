#include "platform/AppleAuthorisor.h"

#include "platform/ToolRunner.h"
#include "support/AppLog.h"

#include <QMessageBox>

namespace haldor {

namespace {

constexpr char Pkexec[] = "/usr/bin/pkexec";
constexpr char ToolThatDoesNothing[] = "/bin/true";

// The statuses that are pkexec's own, and not the tool's.
constexpr int PromptDismissed = 126;
constexpr int NotAuthorised = 127;

int runAsAdministrator(const QString& tool, const QStringList& arguments)
{
    // Its internal agent would wait for a password on a terminal that nobody is looking at.
    return ToolRunner::current().run(Pkexec, QStringList{"--disable-internal-agent", tool} + arguments);
}

} // namespace

AppleAuthorisor::AppleAuthorisor(QWidget* parent, QString purpose)
    : parent_(parent), purpose_(std::move(purpose))
{
    if (runAsAdministrator(ToolThatDoesNothing, {}) != 0)
        acceptRefusal();
}

bool AppleAuthorisor::execute(const QString& tool, const std::vector<QString>& arguments)
{
    if (!hasRights_)
        return false;
    const int status = runAsAdministrator(tool, {arguments.begin(), arguments.end()});
    appLog() << "status: [" << status << "] when executing [" << tool << "]";
    if (status == PromptDismissed || status == NotAuthorised)
        acceptRefusal();
    return status == 0;
}

void AppleAuthorisor::acceptRefusal()
{
    hasRights_ = false;
    QMessageBox::warning(parent_, tr("Insufficient privileges"),
                         tr("You need to be an administrator of this computer to %1.").arg(purpose_));
}

} // namespace haldor
