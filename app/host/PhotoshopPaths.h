#pragma once

#include "platform/FileReferences.h"

#include <QByteArray>
#include <QStringList>

/// What one of Photoshop's "Paths" preference files tells.
struct PhotoshopPath {
    enum Kind { Nothing = -1, PluginsFolder = 0, ApplicationFolder = 1 };

    Kind kind = Nothing;
    QString path;

    bool operator==(const PhotoshopPath&) const = default;
};

/// Reads `contents` as the preference file at `filePath`, whose name tells the version. From CS5 on a file
/// begins with two paths as text; earlier ones, and those whose text names nothing, hold two `FileSpec`s.
PhotoshopPath parsePhotoshopPaths(const QString& filePath, const QByteArray& contents,
                                  const FileReferences& references = {});
/// The same for the file on disk. One that cannot be read tells nothing.
PhotoshopPath parsePhotoshopPaths(const QString& filePath);

/// The plug-in folders of the Photoshop versions that the user has run, in ascending order and each once.
QStringList findPhotoshopPluginFolders();
