#pragma once

#include <QCoreApplication>
#include <QDir>

/// "../Resources" from the executable's folder: the help pages and the distributor's files. Reached by the
/// toolkit also where the system names the folder by bytes that are no text.
QDir resourceFolder(const QString& programFolder = QCoreApplication::applicationDirPath());

/// The same folder's path as the toolkit reads it, for the addresses that other programs open.
QString resourceFolderPath(const QString& programFolder = QCoreApplication::applicationDirPath());

/// The two-letter code of the language that the loaded translation speaks; "en" without one.
QString interfaceLanguage();
