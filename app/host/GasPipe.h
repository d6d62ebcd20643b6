#pragma once

#include <QDomDocument>
#include <QMap>
#include <QObject>

#include <memory>

class QIODevice;

/// A host's control file: XML whose elements, found by their "id" wherever they stand, name the picture
/// that comes in and the file that takes the cut-out. For the GUI thread only.
class GasPipe : public QObject {
    Q_OBJECT

public:
    /// The most bytes that a control file, a small XML file, may have. Only one more is ever read.
    static constexpr qint64 maxFileBytes = qint64(1) << 20;

    /// Touches no file yet.
    explicit GasPipe(QString controlFilePath);

    /// Replaces the current control object with one for this file.
    static void create(const QString& controlFilePath);
    static bool exists();
    /// `load` on the current control object, which must exist.
    static bool loadInstance();

    /// Makes `pipe`, which has been read, the current control object, and publishes what it says.
    static void adopt(std::unique_ptr<GasPipe> pipe);
    /// The path of the current control object's file; empty without one.
    static QString currentPath();

    /// Reads the file and publishes what it says. False, with nothing changed, when it is not well-formed
    /// or is nested hundreds of levels deep. Throws `HostError` with the reason when it is no regular file
    /// that can be opened, or is larger than `maxFileBytes`; nothing waits for a pipe.
    bool load();
    /// The same, with the file's contents coming from `xml`.
    bool load(QIODevice& xml);
    /// `load` without publishing: the paths are this object's alone until it is adopted.
    bool read();
    bool read(QIODevice& xml);

    /// What the latest successful read found, as `gasPipeOutputPath` would publish it.
    const QString& outputPath() const { return outputPath_; }

    /// The last element with this id, or a null one. The first lookup fixes the answers for good: they
    /// don't follow a later `load`.
    QDomElement elementById(const QString& id);
    /// Empty when there is no such element or attribute.
    QString attribute(const QString& id, const QString& name);

private:
    void indexIds(const QDomNode& node);
    QString sourcePath(const QString& id);
    void publish() const;

    QString controlFilePath_;
    QString inputPath_;
    QString outputPath_;
    QString configuration_;
    QDomDocument document_{QStringLiteral("GasPipe")};
    QMap<QString, QDomElement> ids_;
    bool idsIndexed_ = false;
};

/// What the latest successful load published; empty before. A path is the control file's folder, "/" and
/// the "src" value just as it was written.
QString gasPipeInputPath();
QString gasPipeOutputPath();
QString gasPipeConfiguration();
