#pragma once

#include <QString>
#include <QTextStream>

#include <new>
#include <optional>

/// One line of the application log. It is written, after the time, when the object goes away. A line that
/// finds no room to grow is lost whole, and what was being done goes on.
class AppLogLine {
public:
    AppLogLine() noexcept = default;
    ~AppLogLine();

    template <typename T>
    AppLogLine& operator<<(const T& value) noexcept
    {
        if (lost_)
            return *this;
        try {
            if (!stream_)
                stream_.emplace(&text_);
            *stream_ << value;
        } catch (const std::bad_alloc&) {
            lost_ = true;
        }
        return *this;
    }

private:
    QString text_;
    std::optional<QTextStream> stream_; ///< Made by the first value, as it takes room.
    bool lost_ = false;
};

/// Begins a line of the log: `appLog() << "Opened " << path;`. Any thread may write; it never fails.
inline AppLogLine appLog()
{
    return {};
}
