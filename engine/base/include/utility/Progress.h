#pragma once

#include <string>

/// Thrown out of a progress report when the user has asked to stop. The entry point catches it.
class PxExCancel {};

namespace tarvik::utility {

/// Where processing code reports to. Any thread may report, but only one at a time.
class KaUI {
public:
    virtual ~KaUI() = default;

    /// `fraction` (0..1) of the whole operation is done. May throw PxExCancel.
    virtual void progress(float fraction, const std::string& message) = 0;
};

/// Maps a routine's own 0..1 onto the part of the operation that its caller gave it. Passed by value.
struct Progress {
    KaUI* ui = nullptr; ///< Borrowed; null makes a silent progress.
    float lo = 0;       ///< The position in the whole operation that this progress's 0 stands for.
    float hi = 1;       ///< The same for its 1.
    float current = 0;  ///< The fraction last reported through this copy.

    /// A silent progress.
    Progress() = default;

    /// The whole range of `sink`. Reports `start` at once.
    explicit Progress(KaUI* sink, float start = 0) : ui(sink), current(start) { report(start); }

    /// The position in the whole operation that `fraction` stands for. A stage without a share stays exactly
    /// where it is, where the sum of its parts would wander below it.
    float position(float fraction) const { return lo == hi ? lo : (1 - fraction) * lo + fraction * hi; }

    /// Cheap enough for every few hundred pixels. May throw PxExCancel.
    void report(float fraction, const std::string& message = {})
    {
        if (!ui)
            return;
        current = fraction;
        ui->progress(position(fraction), message);
    }

    /// A progress for the stage between two fractions of this one. Reports nothing.
    Progress subRange(float from, float to) const
    {
        Progress stage;
        stage.ui = ui;
        stage.lo = position(from);
        stage.hi = position(to);
        return stage;
    }
};

} // namespace tarvik::utility
