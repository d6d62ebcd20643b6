#pragma once

#include "document/commands/PelluxCommand.h"
#include "panels/colour/ColourCount.h"

#include <atomic>
#include <optional>

/// Counts a colour map's pixels on the engine's thread, as the queue's other work runs: the document holds
/// still meanwhile, and the status line says what is done. The count is the one that `countColours` makes
/// on the window's thread, and goes back to the map that asked for it.
class ColourCountCommand : public PelluxCommand {
    Q_OBJECT

public:
    struct Request {
        CountedPixels pixels;
        Nb::colour::channel horizontal;
        Nb::colour::channel vertical;
        int bitShift;
        unsigned generation; ///< The map's, when the count was asked for.
    };

    ColourCountCommand(ColourMap& map, Request request);

    /// The map is gone: the count goes nowhere, and ends at once.
    void forgetMap()
    {
        map_ = nullptr;
        abandon();
    }
    /// The map wants this count no more, as a setting or the document has changed since it was asked for:
    /// it ends within a row, and nothing is counted in its place. A Quit or a Close need not wait for it.
    void abandon() { abandoned_ = true; }

    void execute() override;
    /// Where the count found no room on the engine's thread, counts on this thread, as a map that counts at
    /// once does; a count that the user cancelled, or that the system gave no thread, leaves the map
    /// uncounted.
    void finish() override;
    void discarded() override;
    /// Only while it runs: a count that waits counts the masks that the commands cancelled ahead of it leave.
    bool isCancellable() const override;
    bool countsAsModification() const override { return false; }
    /// It changes nothing of the document, and the engine goes on where it found no thread.
    bool mayGoUndone() const override { return true; }

private:
    ColourMap* map_;
    Request request_;
    std::optional<ColourMap::Cells> cells_; ///< None until counted.
    std::atomic<bool> abandoned_ = false;
    bool cancelled_ = false;
};
