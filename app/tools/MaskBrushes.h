#pragma once

#include "tools/WkTool.h"

#include <pellux.h>

#include <QCoreApplication>

#include <span>

/// One of the twelve mask brushes. The texts are untranslated.
struct MaskBrush {
    Q_DECLARE_TR_FUNCTIONS(MaskBrush)

public:
    const char* name;
    PxPixelStatus targetStatus; ///< What its strokes write. Unassigned erases.
    PxSelectMode selectMode;
    const char* shortcut;
    const char* icon;
    const char* purpose; ///< The first paragraph of its help.

    ToolIdentity identity() const;
};

/// In the order of the Brush menu.
std::span<const MaskBrush> maskBrushes();
