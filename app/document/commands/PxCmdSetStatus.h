#pragma once

#include "document/commands/PxSessionCommand.h"

/// Writes stored statuses into the engine, and forgets the history: the document starts from them. Only their
/// classes are taken: the marks of forced edges and protected patches are those that the document's objects
/// have stamped, for stored ones may have outlived their objects.
class PxCmdSetStatus : public PxSessionCommand {
    Q_OBJECT

public:
    /// `statuses` is 8-bit indexed, at working resolution, and placed by its offset.
    PxCmdSetStatus(WkModel* model, const QImage& statuses);

    bool prepare() override;
    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }
    /// A project's masks are kept for a save until the engine has them, and may reach it later.
    bool mayBeOwed() const override;
    bool countsAsModification() const override { return false; }
    bool changesUndoStack() const override { return true; }

private:
    /// False where the copy found no room.
    bool takeOwnCopy();
    void takeMarksFromEngine();

    QImage statuses_;
    bool owed_ = false;
};
