#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QSize>
#include <QVariant>

#include <memory>

class ForcedEdge;
class Shape;
class WkRegion;

/// An object of the document that the Select Tool can pick, reshape and delete: a patch or a forced edge.
class ArrowTarget : public QObject {
    Q_OBJECT

public:
    /// The kinds of object. The numbers are stored in projects.
    enum class Type { RectRegion = 0, PolyRegion = 1, BrushRegion = 2, ForcedEdge = 3 };

    /// Rebuilds an object from the map that its `toVariant` wrote; null for an unknown type. The object is
    /// in none of the model's lists.
    static std::unique_ptr<ArrowTarget> createFromVariant(const QVariant& variant);
    virtual QVariant toVariant() const = 0;
    /// The same, with what is large left to be made as the stream comes to it, and let go of once written.
    /// The object must stay as it is until then.
    virtual QVariant toVariantMadeWhenWritten() const { return toVariant(); }
    /// False when the object holds pixels that were made for a working image of another size.
    virtual bool fitsWorkingSize(const QSize&) const { return true; }
    /// Gives the object, and the objects of the toolkit that it holds, to `thread`: for one read on a thread
    /// of its own. To be called on the thread that it belongs to.
    virtual void moveWholeToThread(QThread* thread) { moveToThread(thread); }

    virtual Shape* shape() = 0;
    const Shape* shape() const { return const_cast<ArrowTarget*>(this)->shape(); }

    virtual WkRegion* asRegion() = 0;
    virtual ForcedEdge* asForcedEdge() = 0;
    virtual bool isBrushRegion() const { return false; }
    virtual bool isForcedEdge() const { return false; }

    /// A draft is still being drawn by its tool. It is shown, but not picked, stamped, rendered or saved.
    bool isDraft() const { return isDraft_; }
    void setDraft(bool isDraft) { isDraft_ = isDraft; }

    virtual bool isActive() const = 0;
    virtual void activate() = 0;
    /// Does nothing to an object that is not active.
    virtual void deactivate() = 0;
    /// Has the model announce a patch as picked and ready.
    void announceIfRegion();

    /// To be called after a drag has changed the geometry.
    virtual void reshaped() = 0;
    /// Submits the commands that establish the object in the current engine session.
    virtual void beginEngineWork() = 0;

    /// The user's outline colour for active or for inactive objects.
    QColor colour() const;

protected:
    /// The start of every object's map.
    static QVariantMap mapOfType(Type type);

private:
    bool isDraft_ = false;
};

template <typename Target>
QList<Target*> withoutDrafts(QList<Target*> targets)
{
    targets.removeIf([](const Target* target) { return target->isDraft(); });
    return targets;
}
