#pragma once

// A host only looks in its own plug-in folder, so to enable a plug-in is to put a symbolic link there.

#include <QDir>
#include <QFileInfo>
#include <QMap>

class QTextEdit;

namespace haldor {
class AppleAuthorisor;
}

/// Where links were, and what each pointed at.
using RemovedLinks = QMap<QString, QString>;

/// Links `plugin` into `folder`, and answers whether that worked. Every step gets a line in `log`.
///
/// The tools run through `authorisor`, or with the user's own rights when that is null. With
/// `installation`, `folder` is a Photoshop plug-in folder: it must exist, earlier copies below it are
/// removed, and the link goes into its folder for filters. Otherwise the link goes into `folder` itself,
/// which is made if need be. A user who refuses the rights keeps the links that were there.
bool linkPluginInto(haldor::AppleAuthorisor* authorisor, bool installation, const QString& folder,
                    const QFileInfo& plugin, QTextEdit* log);

/// Deletes the files and links called `fileName` in `folder` and below, with the user's own rights. It
/// follows no links, and a real folder of that name is only reported.
RemovedLinks removePluginCopies(const QString& fileName, const QDir& folder, QTextEdit* log);
