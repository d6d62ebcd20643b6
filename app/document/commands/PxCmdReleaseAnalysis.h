#pragma once

#include "document/commands/PelluxCommand.h"

#include <QPointer>

class SegmentationStuff;

/// Gives back what finding the image's edges built, while a document that may replace this one is read.
/// The masks and their history stay; should the document stay too, its edges are found again, the same.
class PxCmdReleaseAnalysis : public PelluxCommand {
    Q_OBJECT

public:
    PxCmdReleaseAnalysis(WkModel* model, SegmentationStuff* state);

    bool prepare() override;
    void execute() override { result_ = PxReleaseAnalysis(session_); }
    void finish() override;
    bool isCancellable() const override { return false; }
    bool countsAsModification() const override { return false; }

private:
    QPointer<SegmentationStuff> state_;
    PxSession* session_ = nullptr;
    PxStatus result_ = PxRefused;
};
