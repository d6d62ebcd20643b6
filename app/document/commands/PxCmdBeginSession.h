/*
 * Declares the command that opens the engine's session on the working image and passes the
 * engine's default edge-finding values to the model.
 */
#pragma once

#include "document/WkSession.h"
#include "document/commands/PelluxCommand.h"

/// Begins the root session over the working image.
class PxCmdBeginSession : public PelluxCommand {
    Q_OBJECT

public:
    PxCmdBeginSession(WkModel* model, WkSession::SettingsPreservation preservation);

    QString logText() const override { return handleText(session_); }
    bool prepare() override;
    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }

private:
    WkSession::SettingsPreservation preservation_;
    PxContext* context_ = nullptr;
    PxImage image_{};
    // Null until `execute` succeeds, and so also after `prepare` has declined.
    PxSession* session_ = nullptr;
};
