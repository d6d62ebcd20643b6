#pragma once

#include "tools/WkTool.h"

/// The last resort: always allowed, and ignores all input.
class NoTool : public WkTool {
    Q_OBJECT

public:
    NoTool();
    ~NoTool() override;

    /// Null while there is none.
    static NoTool* instance();

    bool isAllowed() const override { return true; }
    ViewTabs allowedViewTabs() const override { return AllViewTabs; }
};
