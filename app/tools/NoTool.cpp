/*
 * Keeps a pointer to the tool while it exists, for instance() to return.
 */
#include "tools/NoTool.h"

namespace {

NoTool* theNoTool = nullptr;

} // namespace

NoTool::NoTool() : WkTool({.name = "No Tool", .displayName = tr("No Tool")}, {})
{
    theNoTool = this;
}

NoTool::~NoTool()
{
    theNoTool = nullptr;
}

NoTool* NoTool::instance()
{
    return theNoTool;
}
