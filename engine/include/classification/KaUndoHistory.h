#pragma once

#include "classification/KaUndoStep.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace classification {

/// The undo and redo lists. Steps are collected in groups, one group for each action of the user; a group
/// without steps counts like any other. A group is open from startGroup() until the next undo, redo, rollback
/// or clear. Only startGroup(), openAction() and add() allocate. Destroying a history undoes nothing.
class KaUndoHistory {
public:
    static constexpr unsigned defaultMaxGroups = 200;

    /// A moment in the history, to which rollBackTo() returns.
    struct Checkpoint {
        std::uint64_t groupsStarted;
        std::size_t stepsInLatestGroup;
    };

    explicit KaUndoHistory(unsigned maxGroups = defaultMaxGroups) : maxGroups_(maxGroups) {}

    unsigned undoCount() const { return unsigned(undoGroups_.size()); }
    unsigned redoCount() const { return unsigned(redoGroups_.size()); }

    /// A group is open, and no step has been added to it.
    bool isOpenGroupEmpty() const { return groupOpen_ && undoGroups_.back().steps.empty(); }

    /// Opens a group for the next action. Empties the redo list, and drops the oldest group when full.
    void startGroup();

    /// What a caller's request to open an action does: startGroup(), unless the open group is held for the
    /// action. Then the action joins that group, and the hold ends.
    void openAction();

    /// Holds the open group for the next openAction(), until `holder` lets go. A sub-session that edits its
    /// parent's statuses begins its action with its pull and ends it with its push, and its caller opens the
    /// parent's action in between.
    void holdOpenGroup(const void* holder) noexcept;
    void letGo(const void* holder) noexcept;

    /// Adds a step to the open group, opening one if there is none. Does not apply the step.
    void add(std::shared_ptr<KaUndoStep> step);

    /// Counts every step that add() took, ever: whether anything was recorded since a moment.
    std::uint64_t stepsAdded() const { return stepsAdded_; }

    /// The step that an undo would take back first, looking past empty groups; null if there is none.
    std::shared_ptr<KaUndoStep> latestStep() const;

    /// Undoes the latest group, if any, last step first, and moves it to the redo list. Like everything
    /// below that takes the classification, it makes that forget its last selection.
    void undoGroup(KaClassification& classification) noexcept;

    /// Redoes the group that was undone last, if any.
    void redoGroup(KaClassification& classification) noexcept;

    /// Undoes the open group and forgets it. With none open the history stays as it is.
    void rollBack(KaClassification& classification) noexcept;

    Checkpoint checkpoint() const;

    /// Undoes and forgets the steps and the groups added since `checkpoint`, and nothing earlier: a group
    /// that was open then stays. There must have been no undo, redo or clear in between.
    void rollBackTo(const Checkpoint& checkpoint, KaClassification& classification) noexcept;

    void clearRedo() noexcept { redoGroups_.clear(); }

    /// Forgets the open group if it holds no step and is held for no one: an action that was opened for an
    /// edit that then changed nothing.
    void dropEmptyAction() noexcept;

    /// Forgets both lists.
    void clear() noexcept;

private:
    struct Group {
        std::uint64_t number; ///< Counts from 1, in the order of starting.
        std::vector<std::shared_ptr<KaUndoStep>> steps;
    };

    unsigned maxGroups_;
    // Latest last in both. Lists, because a group passes from one to the other without allocating.
    std::list<Group> undoGroups_;
    std::list<Group> redoGroups_;
    std::uint64_t groupsStarted_ = 0;
    std::uint64_t stepsAdded_ = 0;
    bool groupOpen_ = false;
    std::uint64_t heldGroup_ = 0; ///< The number of the group that is held, 0 for none.
    const void* holder_ = nullptr;
};

} // namespace classification
