#pragma once

/// Marks, while it lives, a stretch in which a reader reads its file out of order: a check that looks ahead
/// through the file and comes back, or a directory at the file's end that is read before the pixels. What
/// follows how far a file's descriptor has got counts nothing that it sees then, nor where such a stretch
/// leaves the descriptor. A stretch covers every seek of its own, the one that goes back included. Marks may
/// nest, and may come from any thread.
class LookAhead {
public:
    LookAhead();
    ~LookAhead();
    LookAhead(const LookAhead&) = delete;
    LookAhead& operator=(const LookAhead&) = delete;

    /// Changes whenever a stretch begins or ends.
    static unsigned changes();
    /// Whether a stretch runs.
    static bool running();
};
