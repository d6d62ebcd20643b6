// Where the run's temporary files go, whatever TMPDIR names.

#include "support/TemporaryFolder.h"
#include "app/harness/DocumentFixture.h"
#include "app/harness/Files.h"
#include "app/harness/Processes.h"
#include "files/DownloadBody.h"
#include "files/FileHandler.h"
#include "files/SavedCutoutState.h"
#include "support/AppLogStream.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/// The names in `folder`.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

/// TMPDIR as it was, and the current folder, back once it goes.
class KeptSurroundings {
public:
    ~KeptSurroundings() { QDir::setCurrent(current_); }

private:
    harness::EnvironmentVariable tmpdir_{"TMPDIR"};
    QString current_ = QDir::currentPath();
};

class TemporaryFiles : public harness::DocumentFixture {
protected:
    FileHandler files;
};

} // namespace

// A TMPDIR that is missing, that names a file, or a folder that may not be written to, leaves the system's
// own folder to every door that writes there: the log, the body of a download and a snapshot of the document;
// and never the current folder or the root of the file system.
TEST_F(TemporaryFiles, EveryDoorFallsBackToTheSystemsFolderWhereTmpdirIsNoFolderToWriteTo)
{
    const KeptSurroundings kept;
    const QTemporaryDir scratch;
    const QString system = QFileInfo("/tmp").canonicalFilePath();
    const QString current = QDir(scratch.path()).filePath("current");
    const QString readOnly = QDir(scratch.path()).filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(current) && QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    const QString aFile = harness::writeFile(QDir(scratch.path()).filePath("a-file"), "text");
    const QString good = QDir(scratch.path()).filePath("good");
    ASSERT_TRUE(QDir().mkpath(good));
    open(harness::noisePicture(32, 24));

    // Each door, and where it put what it wrote; nothing where it wrote nothing.
    const std::pair<const char*, std::function<std::optional<QString>()>> doors[] = {
        {"the log", [] { return std::optional(AppLogStream::folder()); }},
        {"a download's body",
         []() -> std::optional<QString> {
             DownloadBody body = DownloadBody::inTemporaryFile();
             if (!body.append("bytes") || !body.isInFile())
                 return std::nullopt;
             const std::shared_ptr<QIODevice> file = body.takeFile();
             return file ? std::optional(DownloadBody::fileOf(*file)->fileName()) : std::nullopt;
         }},
        {"a snapshot of the document",
         []() -> std::optional<QString> {
             // Wherever it went: the folder that TMPDIR names or the system's, where others may write
             // meanwhile, or the current folder or the root.
             const QStringList folders{QDir::currentPath(), "/", qEnvironmentVariable("TMPDIR"), "/tmp"};
             const auto entries = [&](const QString& folder) {
                 return folder == "/tmp" ? QDir(folder).entryList({"orvale-snapshot-*"}, QDir::Files)
                                         : entriesOf(folder);
             };
             std::vector<QStringList> before;
             for (const QString& folder : folders)
                 before.push_back(entries(folder));
             SavedCutoutState state;
             if (!state.save())
                 return std::nullopt;
             // The file has a name in its folder once it is read from, as a copy reads it.
             const SavedCutoutState copy(state);
             for (qsizetype at = 0; at < folders.size(); ++at) {
                 QStringList added = entries(folders[at]);
                 for (const QString& name : before[std::size_t(at)])
                     added.removeOne(name);
                 if (!added.isEmpty())
                     return QDir(folders[at]).filePath(added[0]);
             }
             return std::nullopt;
         }},
    };
    const struct {
        const char* name;
        QString tmpdir;
        QString expected;
        bool withoutOverriding = false;
    } cases[] = {
        {"a folder", good, QFileInfo(good).canonicalFilePath()},
        {"a missing folder", QDir(scratch.path()).filePath("gone"), system},
        {"a file", aFile, system},
        {"a folder that may not be written to", readOnly, system, true},
    };
    for (const auto& [name, tmpdir, expected, withoutOverriding] : cases) {
        SCOPED_TRACE(name);
        const auto check = [&] {
            const KeptSurroundings row;
            qputenv("TMPDIR", QFile::encodeName(tmpdir));
            ASSERT_TRUE(QDir::setCurrent(current));
            const QStringList rootBefore = entriesOf("/");
            for (const auto& [door, write] : doors) {
                const std::optional<QString> where = write();
                ASSERT_TRUE(where) << door;
                EXPECT_TRUE(where->startsWith(expected + "/")) << door << ": " << qPrintable(*where);
            }
            EXPECT_EQ(entriesOf(current), QStringList()) << "the current folder";
            EXPECT_EQ(entriesOf("/"), rootBefore) << "the root";
        };
        if (withoutOverriding)
            EXPECT_TRUE(harness::passesWithoutOverridingPermissions(check));
        else
            check();
    }
}

// A TMPDIR whose name is bytes that are no text is where the log, the body of a download and a snapshot of
// the document go, as they go to any other.
TEST_F(TemporaryFiles, ATmpdirWhoseNameIsNoTextTakesEveryTemporaryFile)
{
    const KeptSurroundings kept;
    const QTemporaryDir scratch;
    const harness::NamesOfBytes names(scratch.path());
    names.folder("t\xe9");
    names.folder("t\xe8");
    qputenv("TMPDIR", names.path("t\xe9"));
    open(harness::noisePicture(32, 24));

    const AppLogStream log(AppLogStream::folder());
    EXPECT_FALSE(log.fileName().isEmpty());
    DownloadBody body = DownloadBody::inTemporaryFile();
    ASSERT_TRUE(body.append("bytes"));
    ASSERT_TRUE(body.isInFile());
    // The file has a name in its folder once it is asked for.
    const std::shared_ptr<QIODevice> file = body.takeFile();
    ASSERT_TRUE(file);
    EXPECT_FALSE(DownloadBody::fileOf(*file)->fileName().isEmpty());
    SavedCutoutState state;
    ASSERT_TRUE(state.save());
    const SavedCutoutState copy(state);

    std::set<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(names.path("t\xe9").constData()))
        made.insert(entry.path().filename().string().substr(0, 16));
    EXPECT_EQ(made, (std::set<std::string>{"Orvale3-" + std::to_string(::geteuid()), "orvale-download-",
                                           "orvale-snapshot-"}));
    EXPECT_EQ(names.entries(), (std::set<std::string>{"t\xe8", "t\xe9"}));
}
