#include "support/AppLog.h"

#include "support/AppLogStream.h"

AppLogLine::~AppLogLine()
{
    AppLogStream::instance().writeLine(text_);
}
