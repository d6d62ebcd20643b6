/*
 * Keeps status changes in numbered groups, each undone and redone as a whole. add() puts steps
 * into the open group, and undoGroup() and redoGroup() move whole groups between the ends of two
 * lists, so the group undone last is redone first. Both also close the open group and forget the
 * classification's last selection.
 */
#include "classification/KaUndoHistory.h"

#include "classification/KaClassification.h"

#include <iterator>

namespace classification {

void KaUndoHistory::startGroup()
{
    // Numbers only rise, even after clear(), so a checkpoint can tell later groups by their
    // greater number.
    undoGroups_.push_back({++groupsStarted_, {}});
    groupOpen_ = true;
    heldGroup_ = 0;
    clearRedo();
    if (undoGroups_.size() > maxGroups_)
        undoGroups_.pop_front();
}

void KaUndoHistory::openAction()
{
    // Undoing, redoing and rolling back close the group, so a hold never outlasts them.
    const bool joins = heldGroup_ != 0 && groupOpen_ && undoGroups_.back().number == heldGroup_;
    if (!joins) {
        startGroup();
        return;
    }
    heldGroup_ = 0;
    clearRedo();
}

void KaUndoHistory::holdOpenGroup(const void* holder) noexcept
{
    if (!groupOpen_)
        return;
    heldGroup_ = undoGroups_.back().number;
    holder_ = holder;
}

void KaUndoHistory::letGo(const void* holder) noexcept
{
    // A hold that another holder has since taken over stays.
    if (holder_ == holder)
        heldGroup_ = 0;
}

void KaUndoHistory::add(std::shared_ptr<KaUndoStep> step)
{
    // After an undo the last group belongs to an earlier action, which must not take in the new
    // step.
    if (!groupOpen_)
        startGroup();
    undoGroups_.back().steps.push_back(std::move(step));
    ++stepsAdded_;
}

std::shared_ptr<KaUndoStep> KaUndoHistory::latestStep() const
{
    for (auto group = undoGroups_.rbegin(); group != undoGroups_.rend(); ++group) {
        if (!group->steps.empty())
            return group->steps.back();
    }
    return nullptr;
}

void KaUndoHistory::undoGroup(KaClassification& classification) noexcept
{
    classification.lastSelection.forget();
    groupOpen_ = false;
    if (undoGroups_.empty())
        return;
    const auto& steps = undoGroups_.back().steps;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        (*step)->undo(classification);
    redoGroups_.splice(redoGroups_.end(), undoGroups_, std::prev(undoGroups_.end()));
}

void KaUndoHistory::redoGroup(KaClassification& classification) noexcept
{
    classification.lastSelection.forget();
    groupOpen_ = false;
    if (redoGroups_.empty())
        return;
    for (const auto& step : redoGroups_.back().steps)
        step->redo(classification);
    undoGroups_.splice(undoGroups_.end(), redoGroups_, std::prev(redoGroups_.end()));
}

void KaUndoHistory::rollBack(KaClassification& classification) noexcept
{
    classification.lastSelection.forget();
    if (!groupOpen_)
        return;
    undoGroup(classification);
    // undoGroup() has just put the group among those to redo.
    clearRedo();
}

KaUndoHistory::Checkpoint KaUndoHistory::checkpoint() const
{
    return {groupsStarted_, undoGroups_.empty() ? 0 : undoGroups_.back().steps.size()};
}

void KaUndoHistory::rollBackTo(const Checkpoint& checkpoint, KaClassification& classification) noexcept
{
    classification.lastSelection.forget();
    // With a checkpoint of 5 groups started and 2 steps, groups 6 and 7 are undone and dropped
    // whole, and group 5 then loses its steps from the third on, latest first.
    while (!undoGroups_.empty() && undoGroups_.back().number > checkpoint.groupsStarted) {
        undoGroup(classification);
        clearRedo();
    }
    if (undoGroups_.empty())
        return;
    for (auto& steps = undoGroups_.back().steps; steps.size() > checkpoint.stepsInLatestGroup;
         steps.pop_back())
        steps.back()->undo(classification);
}

void KaUndoHistory::dropEmptyAction() noexcept
{
    // A held group stays even when empty, for the next action to join.
    if (!isOpenGroupEmpty() || heldGroup_ != 0)
        return;
    undoGroups_.pop_back();
    groupOpen_ = false;
}

void KaUndoHistory::clear() noexcept
{
    undoGroups_.clear();
    clearRedo();
    groupOpen_ = false;
    heldGroup_ = 0;
}

} // namespace classification
