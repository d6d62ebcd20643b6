#include "support/AppLog.h"

#include "support/AppLogStream.h"

#include <new>

AppLogLine::~AppLogLine()
{
    if (lost_)
        return;
    try {
        AppLogStream::instance().writeLine(text_);
    } catch (const std::bad_alloc&) {
        // Where memory has run out the line is lost, and what was being done goes on.
    }
}
