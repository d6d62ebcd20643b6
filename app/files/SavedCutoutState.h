#pragma once

#include <memory>

class OvSourceImage;
class QTemporaryFile;

/// A document put aside for later: a snapshot in a temporary project file or, until one is taken, a bare
/// image. Saving and restoring need the `FileHandler`.
class SavedCutoutState {
public:
    /// Takes ownership of `image`.
    explicit SavedCutoutState(OvSourceImage* image = nullptr);
    /// With an image and a file of its own.
    SavedCutoutState(const SavedCutoutState& other);
    SavedCutoutState& operator=(const SavedCutoutState&) = delete;
    ~SavedCutoutState();

    /// Replaces what is kept by a snapshot of the open document. When that fails, nothing changes.
    bool save();
    /// Makes what is kept the open document, without asking about unsaved work, and goes on keeping it.
    bool restore();

private:
    std::unique_ptr<QTemporaryFile> snapshotFile_; ///< Null, or complete.
    std::unique_ptr<OvSourceImage> keptImage_;
};
