#pragma once

#include <QString>
#include <QTextStream>

/// One line of the application log. It is written, after the time, when the object goes away.
class AppLogLine {
public:
    AppLogLine() = default;
    ~AppLogLine();

    template <typename T>
    AppLogLine& operator<<(const T& value)
    {
        stream_ << value;
        return *this;
    }

private:
    QString text_;
    QTextStream stream_{&text_};
};

/// Begins a line of the log: `appLog() << "Opened " << path;`. Any thread may write; it never fails.
inline AppLogLine appLog()
{
    return {};
}
