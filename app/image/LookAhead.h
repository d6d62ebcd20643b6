#pragma once

#include <QtGlobal>

/// Marks, while it lives, a stretch in which a reader reads its file out of order: a check that looks ahead
/// through the file and comes back, or a directory at the file's end that is read before the pixels. What
/// follows how far a file's descriptor has got counts nothing that it sees then, nor, where a stretch does
/// not leave the descriptor where it found it, the place where it leaves it, until the reading moves on from
/// there. A stretch covers every seek of its own, the one that goes back included. Marks may nest, and may
/// come from any thread.
class LookAhead {
public:
    LookAhead();
    ~LookAhead();
    LookAhead(const LookAhead&) = delete;
    LookAhead& operator=(const LookAhead&) = delete;

    /// The descriptor whose offset each stretch notes as it ends; -1 for none. Forgets what was noted.
    static void watch(int descriptor);

    /// Changes whenever a stretch begins or ends.
    static unsigned changes();
    /// Whether a stretch runs.
    static bool running();
    /// The offset of the watched descriptor where the latest stretch since `watch` that moved it left it; -1
    /// for none.
    static qint64 leftAt();

private:
    qint64 found_;
};
