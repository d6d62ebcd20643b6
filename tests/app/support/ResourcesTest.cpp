/*
 * Reads the application's sources and help pages as plain text and checks that the pictures and
 * pages they name exist. Patterns pull the names out, so a name is checked only if it is written
 * in a form that a pattern knows. Each test also requires its scan to have found something, as an
 * empty list would pass without checking anything.
 */
#include "support/HelpLinks.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// A path fixed when the tests are built; the sources have to be there when they run.
const QString Sources = QStringLiteral(ORVALE_APP_SOURCES);

QStringList filesBelow(const QString& folder, const QStringList& patterns)
{
    QStringList files;
    for (QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files.append(it.next());
    return files;
}

/// What the pattern's first group captures, wherever it matches in the files.
QStringList capturesIn(const QStringList& paths, const QString& pattern)
{
    const QRegularExpression expression(pattern);
    QStringList captures;
    for (const QString& path : paths) {
        QFile file(path);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. An
        // unreadable file fails the test and adds no captures.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QString text = QString::fromUtf8(file.readAll());
        for (auto matches = expression.globalMatch(text); matches.hasNext();)
            captures.append(matches.next().captured(1));
    }
    return captures;
}

QString helpFolder()
{
    return QUrl(helpRoot()).toLocalFile();
}

} // namespace

TEST(Pictures, AllThatTheSourcesNameExistAtBothDensities)
{
    const QStringList sources = filesBelow(Sources, {"*.cpp", "*.h"});
    // ":/images/a/b.png" gives "a/b". A name with "@2x" does not match, as '@' is outside the set.
    QStringList names = capturesIn(sources, R"(":/?images/([\w/-]+)\.png")");
    ASSERT_FALSE(names.isEmpty());

    // Tables hold only a part of the name.
    const struct {
        const char* pattern;
        const char* name;
    } composed[] = {
        {R"re("((?:tool|bucket|cws)_\w+)")re", "%1"},
        {R"re(newViewButton\("\w+", "(\w+)")re", "%1-eye-16x16"},
        {R"re(drawnCursor\("(\w+)")re", "curs_data_%1"},
    };
    // A call newViewButton("x", "red") captures "red", which becomes "red-eye-16x16". A pattern
    // that finds nothing fails, so a renamed function cannot silently end its check.
    for (const auto& [pattern, name] : composed) {
        const QStringList parts = capturesIn(sources, pattern);
        EXPECT_FALSE(parts.isEmpty()) << pattern;
        for (const QString& part : parts)
            names.append(QString(name).arg(part));
    }

    for (const QString& name : std::as_const(names)) {
        const QImage picture(":/images/" + name + ".png");
        EXPECT_FALSE(picture.isNull()) << qPrintable(name);
        // A picture of 16 by 16 needs a partner of exactly 32 by 32.
        EXPECT_EQ(QImage(":/images/" + name + "@2x.png").size(), picture.size() * 2) << qPrintable(name);
    }
}

TEST(HelpPages, AllThatTheProgramLinksToExist)
{
    const QStringList pages = capturesIn({Sources + "/support/HelpLinks.h"}, R"re("([^"\n]+\.htm)")re");
    // Shows that the pattern still fits the way the header writes its pages.
    ASSERT_TRUE(pages.contains(HelpPage::Contents));
    for (const QString& page : pages)
        EXPECT_TRUE(QFileInfo(helpFolder() + '/' + page).isFile()) << qPrintable(page);
}

TEST(HelpPages, TheirLinksAndPicturesResolve)
{
    const QStringList pages = filesBelow(helpFolder() + "/..", {"*.htm"});
    ASSERT_FALSE(pages.isEmpty());
    for (const QString& page : pages) {
        const QStringList links = capturesIn({page}, R"re((?:href|src)="([^"]*)")re");
        EXPECT_FALSE(links.isEmpty()) << qPrintable(page);
        for (const QString& link : links) {
            // Links resolve against their own page, and toLocalFile leaves out a fragment:
            // "x.htm#part" checks x.htm. A web address gives no local path and so fails.
            const QUrl target = QUrl::fromLocalFile(page).resolved(QUrl(link));
            EXPECT_TRUE(QFileInfo(target.toLocalFile()).isFile()) << qPrintable(page + ": " + link);
        }
    }
}
