#pragma once

#include <blitz/array.h>

#include <memory>
#include <sstream>

namespace tarvik::utility {

/// One line of the engine's trace on standard output: `PxDebug() << "Scale: " << scale;`.
/// A blank follows every item. Copies share the line, which is written when the last one goes.
class PxDebug {
public:
    template <typename T>
    friend PxDebug operator<<(PxDebug debug, const T& item)
    {
        debug.append(item);
        return debug;
    }

private:
    struct Line {
        ~Line();
        std::ostringstream text;
    };

    template <typename T>
    void append(const T& item)
    {
        line_->text << item << ' ';
    }

    template <typename T>
    void append(const blitz::TinyVector<T, 2>& pair)
    {
        line_->text << '(' << pair[0] << ", " << pair[1] << ") ";
    }

    void append(const blitz::RectDomain<2>& rectangle);

    std::shared_ptr<Line> line_ = std::make_shared<Line>();
};

} // namespace tarvik::utility
