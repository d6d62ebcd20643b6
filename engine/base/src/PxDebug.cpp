#include "utility/PxDebug.h"

#include <iostream>

namespace tarvik::utility {

PxDebug::Line::~Line()
{
    // One insertion, so that another thread's output cannot land inside the line.
    text << '\n';
    std::cout << text.view() << std::flush;
}

void PxDebug::append(const blitz::RectDomain<2>& rectangle)
{
    line_->text << '{';
    append(rectangle.lbound());
    append(",");
    append(rectangle.ubound());
    append("} ");
}

} // namespace tarvik::utility
