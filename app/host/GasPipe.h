#pragma once

#include <QDomDocument>
#include <QMap>
#include <QObject>

class QIODevice;

/// A host's control file: XML whose elements, found by their "id" wherever they stand, name the picture
/// that comes in and the file that takes the cut-out. For the GUI thread only.
class GasPipe : public QObject {
    Q_OBJECT

public:
    /// Touches no file yet.
    explicit GasPipe(QString controlFilePath);

    /// Replaces the current control object with one for this file.
    static void create(const QString& controlFilePath);
    static bool exists();
    /// `load` on the current control object, which must exist.
    static bool loadInstance();
    /// `loadInstance` for callers that can do without: a file that cannot be opened is only logged.
    static void loadInstanceOrLog();

    /// Reads the file and publishes what it says. False, with nothing changed, when it is not well-formed
    /// or is nested hundreds of levels deep. Throws `HostError` when it cannot be opened.
    bool load();
    /// The same, with the file's contents coming from `xml`.
    bool load(QIODevice& xml);

    /// The last element with this id, or a null one. The first lookup fixes the answers for good: they
    /// don't follow a later `load`.
    QDomElement elementById(const QString& id);
    /// Empty when there is no such element or attribute.
    QString attribute(const QString& id, const QString& name);

private:
    void indexIds(const QDomNode& node);
    QString sourcePath(const QString& id);

    QString controlFilePath_;
    QDomDocument document_{QStringLiteral("GasPipe")};
    QMap<QString, QDomElement> ids_;
    bool idsIndexed_ = false;
};

/// What the latest successful load published; empty before. A path is the control file's folder, "/" and
/// the "src" value just as it was written.
QString gasPipeInputPath();
QString gasPipeOutputPath();
QString gasPipeConfiguration();
