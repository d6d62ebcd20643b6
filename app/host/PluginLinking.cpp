/*
 * Puts a symbolic link to a plug-in into a host's folder and reports its steps in a text log.
 * linkPluginInto either makes the folder if need be and links there, or goes the longer way for a
 * Photoshop installation: delete earlier copies, pick the filter folder, link, and put deleted
 * links back if the rights turn out refused. mkdir and ln go through runTool, which uses the
 * authorisor if there is one; the deletion and the search for a filter folder run in this process,
 * with its own rights.
 */
#include "host/PluginLinking.h"

#include "platform/AppleAuthorisor.h"
#include "platform/ToolRunner.h"
#include "support/AppLog.h"
#include "support/ProductStrings.h"

#include <QDebug>
#include <QTextEdit>

#include <cstdio>
#include <optional>

using haldor::AppleAuthorisor;

namespace {

/// As plain text: a path may look like markup.
void report(QTextEdit* log, const QString& line)
{
    // insertPlainText writes at the cursor, which a click may have moved, and replaces a
    // selection.
    log->moveCursor(QTextCursor::End);
    log->insertPlainText(log->document()->isEmpty() ? line : '\n' + line);
    log->ensureCursorVisible();
}

bool runTool(AppleAuthorisor* authorisor, const QString& tool, const QStringList& arguments)
{
    if (authorisor)
        return authorisor->execute(tool, {arguments.begin(), arguments.end()});
    qDebug() << "Arguments:" << arguments;
    return ToolRunner::current().run(tool, arguments) == 0;
}

bool isRefused(const AppleAuthorisor* authorisor)
{
    // Without an authorisor there are no rights to refuse, so null never counts as refused.
    return authorisor && !authorisor->hasRights();
}

bool makeFolder(AppleAuthorisor* authorisor, const QString& folder, QTextEdit* log)
{
    const bool made = runTool(authorisor, "/bin/mkdir", {"-p", "--", folder});
    report(log,
           QString(made ? "Created directory %1 for plugin." : "Failed to create directory %1 for plugin.")
               .arg(folder));
    return made;
}

bool makeLink(AppleAuthorisor* authorisor, const QDir& folder, const QFileInfo& plugin, QTextEdit* log)
{
    const QString link = folder.absoluteFilePath(plugin.fileName());
    // Absolute, as a relative target would be looked up from the link's own folder.
    const QString bundle = plugin.absoluteFilePath();
    // Without -T, an earlier link would be followed, and the new one would land inside the bundle.
    const bool made = runTool(authorisor, "/bin/ln", {"-sfT", "--", bundle, link});
    report(log, made ? QString("Linked plugin from [%1] to [%2].").arg(link, bundle)
                     : QString("Failed to make link to [%1].").arg(bundle));
    return made;
}

/// Where an installation keeps its filters, which depends on its version and language; failing that, a
/// folder of our own.
std::optional<QDir> filterFolder(QDir folder, QTextEdit* log)
{
    const QString& ours = ProductStrings::makerShortName;
    // A failed cd leaves the folder as it was, so an installation without this subfolder is
    // searched from its top.
    folder.cd("Adobe Photoshop Only");
    for (const QString& name : QStringList{"Filters", "Filter", "Filtres", ours}) {
        if (folder.cd(name))
            return folder;
    }
    // The loop has tried our own name already, so this runs only when cd could not enter it.
    if (folder.mkdir(ours) && folder.cd(ours))
        return folder;

    appLog() << "Failed to make directory [" << folder.absoluteFilePath(ours) << "]";
    report(log, QString("Could not create directory [%1]").arg(folder.absoluteFilePath(ours)));
    return std::nullopt;
}

void restoreLinks(const RemovedLinks& links, QTextEdit* log)
{
    for (const auto& [link, target] : links.asKeyValueRange()) {
        // QFile::link overwrites nothing: where something already stands at the link's path, it
        // fails and that stays.
        if (QFile::link(target, link))
            report(log, QString("Restored [%1]").arg(link));
    }
}

bool linkIntoInstallation(AppleAuthorisor* authorisor, const QDir& folder, const QFileInfo& plugin,
                          QTextEdit* log)
{
    if (!folder.exists()) {
        appLog() << "Asked to make symlink in non-existent directory [" << folder.absolutePath() << "]";
        report(log, QString("The directory [%1] does not exist!").arg(folder.absolutePath()));
        return false;
    }

    // Stays empty when the rights are already refused: then nothing is deleted, and nothing needs
    // restoring.
    RemovedLinks removed;
    if (!isRefused(authorisor)) {
        qDebug() << "About to delete [" << plugin.fileName() << "] in [" << folder.absolutePath() << "]";
        removed = removePluginCopies(plugin.fileName(), folder, log);
    }
    const std::optional<QDir> filters = filterFolder(folder, log);
    const bool linked = filters && makeLink(authorisor, *filters, plugin, log);
    // The system may ask for the password once more, and be refused only now.
    if (isRefused(authorisor))
        restoreLinks(removed, log);
    return linked;
}

} // namespace

bool linkPluginInto(AppleAuthorisor* authorisor, bool installation, const QString& folder,
                    const QFileInfo& plugin, QTextEdit* log)
{
    if (installation)
        return linkIntoInstallation(authorisor, folder, plugin, log);
    return (QDir(folder).exists() || makeFolder(authorisor, folder, log)) &&
           makeLink(authorisor, folder, plugin, log);
}

RemovedLinks removePluginCopies(const QString& fileName, const QDir& folder, QTextEdit* log)
{
    RemovedLinks links;
    const QString path = folder.absoluteFilePath(fileName);
    if (QFile::exists(path)) {
        // Read before the removal, which leaves nothing to ask. A plain file has no target, so it
        // is deleted without an entry in the map.
        const QString target = QFile::symLinkTarget(path);
        const bool removed = QFile::remove(path);
        report(log, QString("%1 [%2]").arg(removed ? "Removed" : "Failed to remove", path));
        if (removed && !target.isEmpty())
            links.insert(path, target);
    }

    // Skipping links keeps the recursion inside the folder and free of loops.
    for (const QString& name :
         folder.entryList(QDir::AllDirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        // cd changes the QDir it is called on, so each name starts from a copy.
        if (QDir inside = folder; inside.cd(name) && inside.isReadable())
            links.insert(removePluginCopies(fileName, inside, log));
        else
            std::printf("Could not cd into [%s]\n", qUtf8Printable(folder.absoluteFilePath(name)));
    }
    return links;
}
