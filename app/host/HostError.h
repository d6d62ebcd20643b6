#pragma once

#include <QString>

#include <stdexcept>

/// The exchange with a host editor cannot go on. The text is for the log.
class HostError : public std::runtime_error {
public:
    explicit HostError(const QString& text) : std::runtime_error(text.toStdString()) {}
};
