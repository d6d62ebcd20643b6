#include "files/FileKind.h"
#include "app/harness/Files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The toolkit would know such a file only by decoding the whole picture that it claims, which it refuses to
// do for one this large until a picture has been read and the limit of its allocations raised.
TEST(FileKind, AnXbmThatClaimsFarMoreThanItHoldsIsAPictureFromTheFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QTemporaryDir folder;
    const QString path =
        harness::writeFile(folder.filePath("bitmap.ovpj"),
                           "#define a_width 16384\n#define a_height 16384\nstatic char a_bits[] = {0xff};");
    const auto judge = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        std::_Exit(holdsProject(file, true) ? 1 : 0);
    };
    EXPECT_EXIT(judge(), testing::ExitedWithCode(0), "");
}

} // namespace
