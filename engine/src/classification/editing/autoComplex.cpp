/*
 * Seeds a flood with the last selection and the classes around it, then paints a band of
 * PxStComplex along the contacts the flood finds. Proposals go into the owner's selectionMap and
 * widen lastSelection.domain, and the status change is recorded once they are complete. The order
 * is fixed: stale proposals are cleared, seeds claimed, sides flooded, contacts read, and only
 * then are holes, joints and bands painted. The joining variant also treats earlier pixels of the
 * selected class as a side of their own and closes the gap to them.
 */
#include "classification/KaClassification.h"

#include "classification/editing/RowSpans.h"
#include "classification/editing/SideFlood.h"
#include "classification/editing/bands.h"
#include "classification/editing/runs.h"
#include "morphology/domains.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace classification {

using namespace auto_blue;

/// One run of Auto complex over the last selection and its surroundings.
class AutoComplex {
public:
    enum Variant { Plain, JoiningEarlierPixels };

    static void run(KaClassification& owner, ByteArray& status, float amount, Variant variant,
                    Progress progress)
    {
        const LastSelection& selection = owner.lastSelection;
        const bool hasWork = wantsBand(amount) || selection.mode != PxSelectExact;
        // An exact selection has no holes to fill, so without a band there is nothing to do. The
        // status must hold one of the two classes, since the flood needs an opposite for it.
        if (hasWork && !empty(selection.domain) &&
            (selection.status & (PxStForeground | PxStBackground)) != 0)
            AutoComplex(owner, status, amount, variant).proposeAndCommit(progress);
    }

private:
    /// How far from the selection the opposite class is looked for.
    static constexpr int margin = 32;
    /// However sensitive the segmentation is, this flood passes the shallowest valleys.
    static constexpr float leastTolerance = 2;

    AutoComplex(KaClassification& owner, ByteArray& status, float amount, Variant variant)
        : owner_(owner), selection_(owner.lastSelection), status_(status), amount_(amount), variant_(variant),
          opposite_(selection_.status == PxStForeground ? PxStBackground : PxStForeground),
          area_(intersection(morphology::expand(selection_.domain, margin), owner.imageDomain())),
          sides_(owner.edges, area_)
    {}

    void proposeAndCommit(Progress progress)
    {
        // An exact selection leaves older proposals around itself.
        padd(subArray(owner_.selectionMap, area_), selection_.domain, 0);
        // sideOf reads the proposals, so this has to follow the clearing above; a leftover
        // proposal could otherwise be claimed as Stroke.
        claimSeeds();
        progress.report(0.1f);

        if (sides_.wasClaimed(Stroke)) {
            // With no holes to fill and neither Opposite nor Earlier claimed, no contact could
            // lead to painting, so the flood is spared. The selection itself is still recorded
            // below.
            if (fillsHoles() || sides_.wasClaimed(Opposite) || sides_.wasClaimed(Earlier))
                floodAndPropose(progress);
            owner_.recordStatusChange(status_, &owner_.undoHistory);
        }
        progress.report(1);
    }

    bool fillsHoles() const { return selection_.mode != PxSelectExact; }

    void claimSeeds()
    {
        forEachBand(area_, [&](const Rect& band) {
            for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
                const std::uint8_t* statuses = rowPointer(status_, row);
                const std::uint8_t* proposals = rowPointer(owner_.selectionMap, row);
                // The inner runs split the outer ones, so status and proposal are both constant
                // from `from` to `to`, and the first pixel speaks for the rest. Statuses A A A B
                // with proposals 0 1 1 1 give the runs 0 to 0, 1 to 2 and 3 to 3.
                forEachRun(statuses, band.lbound(1), band.ubound(1), [&](int first, int last) {
                    forEachRun(proposals, first, last, [&](int from, int to) {
                        sides_.claim(row, from, to, sideOf(statuses[from], proposals[from]));
                    });
                });
            }
        });
    }

    // The order of the tests decides: a qualifier or a missing class makes a Barrier even of a
    // selected pixel, and the selected class is tested before the opposite one.
    Side sideOf(PxPixelStatus status, PxPixelStatus proposal) const
    {
        if ((status & PxStQualifiers) != 0 || (status & PxStClasses) == 0)
            return Barrier;
        const bool isSelected = selection_.isSelected(proposal);
        // In the plain variant the condition is isSelected itself, so Earlier can't come out. In
        // the joining variant the status has to match first, and the proposal then tells the new
        // Stroke from Earlier pixels.
        if (variant_ == Plain ? isSelected : selection_.isSelected(status))
            return isSelected ? Stroke : Earlier;
        if (selectFrom(status, opposite_, selection_.testMask))
            return Opposite;
        return selection_.admits(status) ? Unclaimed : Barrier;
    }

    void floodAndPropose(Progress progress)
    {
        const int bias = owner_.floodBias(std::max(owner_.settings.imageTolerance, leastTolerance));
        sides_.flood(bias, progress.subRange(0.1f, 0.7f));
        // Contacts lie where two flooded sides meet, so they are read after the flood. Holes and
        // discs both start from this one list.
        const std::vector<Contact> contacts = sides_.contactsOf(Stroke);

        if (fillsHoles()) {
            paint(sides_.enclosedPixels(Stroke, contacts), selection_.status);
            progress.report(0.85f);
        }
        if (wantsBand(amount_)) {
            progress.report(0.9f);
            // This comes before restoreEarlierBand, which looks for the proposals of the
            // selection's own class that are left here.
            if (variant_ == JoiningEarlierPixels)
                paint(discsAt(contacts, Earlier, BothEnds), selection_.status);
            paint(discsAt(contacts, Opposite, EndNearerTheEdge), PxStComplex);
            if (variant_ == JoiningEarlierPixels)
                restoreEarlierBand();
            progress.report(0.95f);
        }
    }

    /// Joining may have painted over the band between the earlier pixels and the opposite class.
    void restoreEarlierBand()
    {
        // Tested on proposals, not on statuses: within the discs, only pixels now proposed for the
        // selection's class turn into PxStComplex.
        const auto hasOwnClass = [&](PxPixelStatus proposal) { return (proposal & selection_.status) != 0; };
        discsAt(sides_.contactsOf(Earlier), Opposite, BothEnds).forEach([&](int row, int first, int last) {
            forEachRunWhere(
                rowPointer(owner_.selectionMap, row), first, last, hasOwnClass,
                [&](int from, int to) { paint(row, from, to, PxStComplex, owner_.lastSelection.domain); });
        });
    }

    enum Centres { BothEnds, EndNearerTheEdge };

    RowSpans discsAt(const std::vector<Contact>& contacts, Side other, Centres centres) const
    {
        std::vector<RowSpans::Disc> list;
        const auto addDisc = [&](const Index& centre) {
            const float radius = bandRadius(owner_.distances(centre), amount_, area_);
            // The cast drops the fraction: a radius of 7.8 reaches 7 whole pixels from the centre.
            list.push_back({centre, radius, std::abs(int(radius))});
        };
        for (const Contact& contact : contacts) {
            if (contact.other != other)
                continue;
            // With EndNearerTheEdge the end with the lower valley level gets the disc. Levels of
            // 30 at `from` and 40 at `to` give a rise of 10, so only `from` is a centre; at equal
            // levels both are.
            const int rise = sides_.valleyLevel(contact.to) - sides_.valleyLevel(contact.from);
            if (centres == BothEnds || rise >= 0)
                addDisc(contact.from);
            if (centres == BothEnds || rise <= 0)
                addDisc(contact.to);
        }
        RowSpans discs(area_);
        discs.addDiscs(std::move(list));
        return discs;
    }

    /// Each band of rows grows a domain of its own, and the selection's takes them all in.
    void paint(const RowSpans& pixels, PxPixelStatus newStatus)
    {
        const std::vector<Rect> reached = scanInBands(pixels.domain(), [&](const Rect& band) {
            Rect domain = emptyRect();
            pixels.forEachInRows(band.lbound(0), band.ubound(0), [&](int row, int first, int last) {
                paint(row, first, last, newStatus, domain);
            });
            return domain;
        });
        // Merged after the scan, so that no band writes to the shared domain while others are
        // still being painted.
        for (const Rect& domain : reached)
            owner_.lastSelection.domain = boundingRect(owner_.lastSelection.domain, domain);
    }

    /// The band has two sides, so it enters the opposite class even where the tool may not.
    void paint(int row, int first, int last, PxPixelStatus newStatus, Rect& reached) const
    {
        // Joining has to cross pixels that are already PxStComplex, so that variant adds them to
        // the statuses it may replace.
        const PxPixelStatus blend = variant_ == JoiningEarlierPixels ? PxStComplex : 0;
        const PxPixelStatus wanted = selection_.changeable | selection_.status | opposite_ | blend;
        owner_.proposeOver(row, first, last, status_, wanted, newStatus, reached);
    }

    KaClassification& owner_;
    // A reference, so its domain grows while paint widens the owner's; area_ is a copy and keeps
    // the extent computed at the start.
    const LastSelection& selection_;
    ByteArray& status_;
    const float amount_;
    const Variant variant_;
    const PxPixelStatus opposite_;
    const Rect area_;
    // Built from area_, which is built from selection_, so these members must stay declared in
    // this order.
    SideFlood sides_;
};

void KaClassification::autoComplex(ByteArray& status, float amount, Progress progress)
{
    // Has to come first, because run takes lastSelection as it finds it.
    forgetStaleSelection();
    AutoComplex::run(*this, status, amount, AutoComplex::Plain, progress);
}

void KaClassification::autoComplexAlternative(ByteArray& status, float amount, Progress progress)
{
    forgetStaleSelection();
    AutoComplex::run(*this, status, amount, AutoComplex::JoiningEarlierPixels, progress);
}

} // namespace classification
