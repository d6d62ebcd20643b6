#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace haldor {

/// Runs tools with administrator rights, through `pkexec`.
///
/// How long a password is remembered is the system's policy, so the user may be asked again for each tool.
/// One refusal, whenever it comes, is final for this object.
class AppleAuthorisor {
    Q_DECLARE_TR_FUNCTIONS(haldor::AppleAuthorisor)

public:
    /// Asks for the rights at once. When they are not to be had, a warning over `parent` ends with
    /// `purpose` ("... of this computer to <purpose>."), and the object holds none.
    AppleAuthorisor(QWidget* parent, QString purpose);
    Q_DISABLE_COPY_MOVE(AppleAuthorisor)

    bool hasRights() const { return hasRights_; }

    /// Runs the tool at the absolute path `tool` and waits. True when it ended with status 0; false at
    /// once without rights.
    bool execute(const QString& tool, const std::vector<QString>& arguments);

private:
    void acceptRefusal();

    QPointer<QWidget> parent_;
    QString purpose_;
    bool hasRights_ = true;
};

} // namespace haldor
