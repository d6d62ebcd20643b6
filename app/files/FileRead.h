#pragma once

#include <QMetaObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QFileDevice;
class QObject;

/// Reads a document on a thread of its own, as `FileWrite` writes one, so that the window goes on drawing
/// and the document is kept as still as during a write. The status line says "Loading file NAME" from the
/// first frame on, and the progress bar how far the reading has got through the file where it knows, up to
/// `FileWrite::LastRowPercent` at its last byte.
class FileRead {
public:
    /// Runs `work` and returns once it has ended. `name` is the file's name for the user. When `file` is
    /// given, the bar follows how far its descriptor has read; otherwise it shows itself busy. Whatever
    /// `work` throws, `std::bad_alloc` included, is thrown again here. Where no thread can be started,
    /// `work` runs on the caller's thread. Answers false, without calling `work`, while a file is read or
    /// written already.
    static bool run(const QString& name, const QFileDevice* file, const std::function<void()>& work);

    /// Whether, beside what was read, the run still has the room that a box and the next frame of the window
    /// take, and what a document of a picture of that size takes as it begins its session. A document that
    /// leaves less is not opened: the toolkit does not check its allocations, and the run would end with a
    /// signal.
    static bool leavesRoomToWork(const QSize& picture);

    /// The words of the status line while `name` is read.
    static QString loadingText(const QString& name);

    /// Says what is loaded from the first frame of a load on, while it lives: what comes before the reading,
    /// the file's checks and the release of the open document's edges, may take a moment in which the window
    /// is drawn, and so does what follows it, the box that tells of the file or the setting up of the
    /// document. The engine may say meanwhile what it does for the load; as its words go, or any others, the
    /// reading's among them, the load's come back. As a box comes up, which tells what became of the load,
    /// they go, and so do words that are still there at the end.
    class Told {
    public:
        /// `name` as the user knows the file, or a path, of which the file's name is told.
        explicit Told(const QString& name);
        ~Told();
        Told(const Told&) = delete;
        Told& operator=(const Told&) = delete;

    private:
        QString text_;
        /// Brings the words back wherever the line would be left empty while the load lives: before its
        /// reading, and as the reading's own words go at its end, until a box tells of the file.
        QMetaObject::Connection kept_;
        std::unique_ptr<QObject> boxWatch_;
    };
    /// Why a received picture was not read when `run` answered false, for the user.
    static QString busyText();
};
