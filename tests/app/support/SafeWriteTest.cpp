#include "support/SafeWrite.h"

#include "app/harness/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

/// Every file and folder under `folder`, links as they are, with paths relative to it.
QStringList entriesIn(const QString& folder)
{
    QStringList found;
    const QDir root(folder);
    for (const QFileInfo& entry :
         root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        found << entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            for (const QString& inside : entriesIn(entry.filePath()))
                found << entry.fileName() + '/' + inside;
        }
    }
    return found;
}

std::string everythingIn(const QString& folder)
{
    return entriesIn(folder).join(' ').toStdString();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    return bool(writeFileSafely(path, [&](QFileDevice& file) { return file.write(bytes) == bytes.size(); }));
}

} // namespace

// ".." leaves the folder that the system found, which a link may have moved elsewhere; a folder that is
// missing on the way makes the whole path name nothing.
TEST(SafeWrite, APathIsCheckedAndWrittenWhereTheSystemFindsIt)
{
    const QTemporaryDir root;
    const QDir place(root.path());
    ASSERT_TRUE(place.mkpath("a/sub") && place.mkpath("a/y") && place.mkpath("b/x"));
    ASSERT_TRUE(QFile::link(place.filePath("a/sub"), place.filePath("b/link")));
    const std::string before = everythingIn(root.path());
    const struct {
        const char* path;
        const char* writtenAs; ///< Null where nothing may be written.
    } cases[] = {
        {"b/gone/../out.png", nullptr},
        {"b/link/../x/out.png", nullptr}, // "a/x" does not exist
        {"b/x/out.png/../out.png", nullptr},
        {"b/link/../y/out.png", "a/y/out.png"}, // though "b/y" does not exist
        {"b/link/../out.png", "a/out.png"},
        {"b/x/../x/./out.png", "b/x/out.png"},
    };
    for (const auto& [path, writtenAs] : cases) {
        SCOPED_TRACE(path);
        const QString target = place.filePath(path);
        const QString why = whyFileCannotBeWritten(target);
        EXPECT_EQ(why.isEmpty(), writtenAs != nullptr) << why.toStdString();
        EXPECT_EQ(everythingIn(root.path()), before);

        EXPECT_EQ(writeBytes(target, path), writtenAs != nullptr);
        if (writtenAs) {
            EXPECT_EQ(harness::contentsOf(place.filePath(writtenAs)), path);
            QStringList after = entriesIn(root.path());
            EXPECT_TRUE(after.removeOne(writtenAs));
            EXPECT_EQ(after.join(' ').toStdString(), before) << "nothing else beside it";
            ASSERT_TRUE(QFile::remove(place.filePath(writtenAs)));
        }
        EXPECT_EQ(everythingIn(root.path()), before);
    }
}

TEST(SafeWrite, AFolderThatIsNotThereSaysSo)
{
    const QTemporaryDir root;
    const QString missing = root.filePath("gone/../out.png");
    EXPECT_EQ(whyFileCannotBeWritten(missing), "No such file or directory");
    const WriteResult result = writeFileSafely(missing, [](QFileDevice&) { return true; });
    EXPECT_EQ(result.outcome, WriteResult::NotOpened);
    EXPECT_EQ(result.reason, "No such file or directory");
    harness::writeFile(root.filePath("file"), "");
    EXPECT_EQ(whyFileCannotBeWritten(root.filePath("file/out.png")), "Not a directory");
}

// A folder whose name is bytes that are no text takes the file in it; where another folder's name differs
// from it only in such bytes, neither is written into, and the reason says so.
TEST(SafeWrite, AFolderWhoseNameIsNoTextIsWrittenIntoUnlessAnotherReadsTheSame)
{
    const QTemporaryDir root;
    const harness::NamesOfBytes names(root.path());
    const QString folder = names.folder("d\xe9");
    ASSERT_TRUE(writeBytes(folder + "/out.png", "new"));
    EXPECT_EQ(names.contentsOf("d\xe9/out.png"), "new");
    names.folder("d\xe8");
    const QString why =
        "Its name, or a folder's on its path, holds bytes that are not text, and another name "
        "beside it differs only in those bytes, so the two cannot be told apart: rename one of "
        "them.";
    EXPECT_EQ(whyFileCannotBeWritten(folder + "/other.png"), why);
    const WriteResult result = writeFileSafely(folder + "/other.png", [](QFileDevice&) { return true; });
    EXPECT_EQ(result.reason, why);
    EXPECT_EQ(names.entries(), (std::set<std::string>{"d\xe8", "d\xe9"}));
    EXPECT_EQ(names.contentsOf("d\xe9/other.png"), "");
}

// A link that is the file itself is followed as before: the file that it leads to is replaced, and the link
// stays.
TEST(SafeWrite, ALinkToTheFileLeadsToTheFileThatIsReplaced)
{
    const QTemporaryDir root;
    const QDir place(root.path());
    ASSERT_TRUE(place.mkpath("a") && place.mkpath("b"));
    harness::writeFile(place.filePath("a/real.png"), "old");
    ASSERT_TRUE(QFile::link(place.filePath("a/real.png"), place.filePath("b/out.png")));
    EXPECT_EQ(whyFileCannotBeWritten(place.filePath("b/out.png")), "");
    ASSERT_TRUE(writeBytes(place.filePath("b/out.png"), "new"));
    EXPECT_EQ(harness::contentsOf(place.filePath("a/real.png")), "new");
    EXPECT_TRUE(QFileInfo(place.filePath("b/out.png")).isSymLink());
    EXPECT_EQ(everythingIn(root.path()), "a a/real.png b b/out.png");
}

// A link that leads to no file yet names the file to be made, as a link to a file names the file to be
// replaced: the file is made where the link leads, however many links lead there, and the link stays. Where
// the link leads into no folder, or round in a ring, nothing is written and the link stays as it was.
TEST(SafeWrite, ALinkToNoFileLeadsToTheFileThatIsMade)
{
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links; ///< Each link, and what it holds.
        const char* writtenAs;                                  ///< Null where nothing may be written.
        const char* why;
    } cases[] = {
        {"relative", {{"b/out.png", "../a/made.png"}}, "a/made.png", ""},
        {"absolute", {{"b/out.png", "@/a/made.png"}}, "a/made.png", ""},
        {"beside", {{"b/out.png", "made.png"}}, "b/made.png", ""},
        {"through another link",
         {{"b/out.png", "../b/next.png"}, {"b/next.png", "../a/made.png"}},
         "a/made.png",
         ""},
        {"through a linked folder", {{"b/out.png", "sub/made.png"}, {"b/sub", "../a"}}, "a/made.png", ""},
        {"into no folder", {{"b/out.png", "../gone/made.png"}}, nullptr, "No such file or directory"},
        {"round in a ring",
         {{"b/out.png", "next.png"}, {"b/next.png", "out.png"}},
         nullptr,
         "Too many levels of symbolic links"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QTemporaryDir root;
        const QDir place(root.path());
        ASSERT_TRUE(place.mkpath("a") && place.mkpath("b"));
        for (const auto& [link, target] : test.links) {
            const QString leadsTo = QString(target).replace('@', root.path());
            ASSERT_TRUE(QFile::link(leadsTo, place.filePath(link)));
        }
        const std::string before = everythingIn(root.path());
        const QString target = place.filePath("b/out.png");
        EXPECT_EQ(whyFileCannotBeWritten(target).toStdString(), test.why);

        const WriteResult result =
            writeFileSafely(target, [](QFileDevice& file) { return file.write("new") == 3; });
        EXPECT_EQ(result.reason.toStdString(), test.why);
        EXPECT_TRUE(QFileInfo(target).isSymLink());
        QStringList after = entriesIn(root.path());
        if (test.writtenAs) {
            EXPECT_TRUE(bool(result));
            EXPECT_EQ(harness::contentsOf(place.filePath(test.writtenAs)), "new");
            EXPECT_TRUE(after.removeOne(test.writtenAs));
        } else {
            EXPECT_EQ(result.outcome, WriteResult::NotOpened);
        }
        EXPECT_EQ(after.join(' ').toStdString(), before) << "nothing else beside it";
    }
}

// The name is held against what the folder's file system takes: 255 bytes a name and 4096 a path here. The
// temporary file beside it fits wherever the name does, new or replaced. Checked and written, each says so
// and leaves nothing else in the folder.
TEST(SafeWrite, ANameThatTheSystemCannotMakeSaysSoAndEveryOtherIsWritten)
{
    const QTemporaryDir root;
    QString deep = root.path();
    // Deep enough that the last name of a path of 4096 bytes has fewer than 255.
    while (QFile::encodeName(deep).size() < 3840)
        deep += '/' + QString(100, 'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString deepest = deep + '/' + QString(4095 - QFile::encodeName(deep).size() - 1, 'p');
    for (const QString& old : {root.filePath(QString(255, 'e')), root.filePath(QString(85, QChar(0x5199))),
                               root.filePath(QString(249, 'e')), deepest})
        harness::writeFile(old, "old");
    const struct {
        QString path;
        bool fits;
    } cases[] = {
        {root.filePath(QString(256, 'n')), false},
        {root.filePath(QString(86, QChar(0x5199))), false}, // 258 bytes
        {deep + '/' + QString(4096 - QFile::encodeName(deep).size() - 1, 'n'), false},
        {root.filePath(QString(255, 'n')), true},
        {root.filePath(QString(255, 'e')), true},          // replaced
        {root.filePath(QString(85, QChar(0x5199))), true}, // 255 bytes, replaced
        {root.filePath(QString(249, 'e')), true},          // replaced
        {root.filePath(QString(3, 'e')), true},
        {deepest, true}, // 4095 bytes, replaced
    };
    for (const auto& [path, fits] : cases) {
        SCOPED_TRACE(QFile::encodeName(path).size());
        const std::string before = everythingIn(root.path());
        EXPECT_EQ(whyFileCannotBeWritten(path).toStdString(), fits ? "" : "File name too long");
        EXPECT_EQ(everythingIn(root.path()), before);
        const WriteResult result =
            writeFileSafely(path, [](QFileDevice& file) { return file.write("new", 3) == 3; });
        EXPECT_EQ(bool(result), fits) << result.reason.toStdString();
        if (fits) {
            EXPECT_EQ(harness::contentsOf(path), "new");
            QStringList expected = QString::fromStdString(before).split(' ', Qt::SkipEmptyParts);
            if (const QString name = QDir(root.path()).relativeFilePath(path); !expected.contains(name))
                expected << name;
            QStringList after = entriesIn(root.path());
            expected.sort();
            after.sort();
            EXPECT_EQ(after, expected) << "nothing beside it";
            continue;
        }
        EXPECT_EQ(result.outcome, WriteResult::NotOpened);
        EXPECT_EQ(result.reason, "File name too long");
        EXPECT_EQ(everythingIn(root.path()), before);
    }
}
