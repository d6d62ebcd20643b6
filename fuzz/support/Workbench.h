#pragma once

#include "app/harness/DocumentFixture.h"

#include <QApplication>
#include <QTemporaryDir>

#include <optional>

namespace fuzz {

/// An offscreen application with a home folder of its own. One for the whole process.
class Toolkit {
public:
    Toolkit()
    {
        if (!home_.isValid())
            qFatal("Cannot make a home folder");
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            qputenv(variable, QFile::encodeName(home_.path()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application_.emplace(argc_, argv_);
    }

private:
    QTemporaryDir home_;
    int argc_ = 1;
    char name_[5] = "fuzz";
    char* argv_[2] = {name_, nullptr};
    std::optional<QApplication> application_;
};

/// A fresh model and command queue over the real engine, for as long as it lives. Needs a `Toolkit`.
class Workbench : public harness::DocumentFixture {
    void TestBody() override {}
};

} // namespace fuzz
