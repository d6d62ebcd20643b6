#pragma once

#include <QString>

/// A patch tool's help: a sentence on what it `creates` and paragraphs on `handling`, set in what holds for
/// all patches.
QString patchToolHelp(const QString& creates, const QString& handling);
