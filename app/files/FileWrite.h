#pragma once

#include "image/WriteProgress.h"
#include "support/SafeWrite.h"

#include <QString>

#include <functional>

/// Writes a file on a thread of its own, while the window's thread waits for it in an event loop and goes on
/// drawing. `FileHost` shows what is written and how far it has got, and the document is kept still: input
/// from the window system waits until the write has ended, and input that reaches a widget some other way
/// meanwhile is dropped; only a box that comes up during the write takes its input. Whatever would replace
/// the document or start another write asks `isRunning` first.
class FileWrite {
public:
    /// Called on the writing thread. `progress` may be told the share written, and passes it on, throttled.
    using Work = std::function<void(const WriteProgress& progress)>;

    /// Where the bar stands once a work has told its last row, or a read has got to its file's last byte.
    /// What follows takes a while too: the end of the file and its way to the disk, or what is made of the
    /// file read (for 100 megapixels, up to a second here), so the bar never says that the work is done
    /// before it is.
    static constexpr int LastRowPercent = 90;

    /// Runs `work` and returns once it has ended, with the busy cursor up meanwhile. `what` tells the user
    /// what is written, and the bar the share that `work` tells, up to LastRowPercent. Whatever `work`
    /// throws, `std::bad_alloc` included, is thrown again here, on the caller's thread. The answer is empty
    /// when `work` ran; otherwise it is why no thread could be started, in the system's words, and `work` was
    /// not called. Not to be called while a write runs.
    static QString run(const QString& what, const Work& work);

    /// `writeFileSafely` by `run`. A thread that cannot be started leaves the file as it was, and is told as
    /// a file not written, with the reason.
    static WriteResult writeSafely(const QString& what, const QString& path,
                                   const std::function<bool(QFileDevice&)>& write);
    /// The same, for a write that tells how far it has got.
    static WriteResult writeSafely(const QString& what, const QString& path,
                                   const std::function<bool(QFileDevice&, const WriteProgress&)>& write);

    /// Whether a write is running.
    static bool isRunning();

    /// For tests: called on the writing thread in place of each write, with the write to call, so that a
    /// write may be held or starved of memory. Empty restores the plain call.
    using Seam = std::function<void(const std::function<void()>& write)>;
    static void setSeam(Seam seam);
};
