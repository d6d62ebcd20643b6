// usage: write_fuzz_seeds FOLDER
// Writes each fuzzer's seeds into FOLDER/NAME.

#include "seeds/Seeds.h"
#include "support/Require.h"
#include "support/Workbench.h"

#include <QDir>
#include <QRandomGenerator>

using namespace fuzz;

namespace {

/// Any bytes are a sequence of calls.
QByteArrayList engineSeeds()
{
    QRandomGenerator random(1);
    QByteArrayList seeds(64, QByteArray(256, 0));
    for (QByteArray& seed : seeds)
        std::generate(seed.begin(), seed.end(), [&] { return char(random()); });
    return seeds;
}

QByteArrayList controlSeeds()
{
    return {R"(<job><image id="imageIn" src="in.png"/><image id="imageOut" src="out.png"/></job>)",
            R"(<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE job [<!ENTITY name "in">]><job id="config">)"
            R"(<a><b id="imageIn" src="&name;.png">&#233;<![CDATA[<]]></b></a><!-- note --></job>)",
            R"(<job><image id="imageIn" src="in.png"/></job>)",
            R"(<job><image id="imageOut" src=""/><image id="imageOut" src="sub/"/></job>)"};
}

QByteArrayList preferenceSeeds()
{
    const QByteArray record = QByteArray::fromHex("FF9C 00000002 08").append("Plug-ins").leftJustified(70, 0);
    return {QByteArray("/Applications/Adobe Photoshop CC/") + '\0' + "/Applications/Plug-ins/" + '\0',
            record + record};
}

/// Lists of names, one a line or ended by NUL: one whose bytes are no text, two that read the same, the
/// replacement character itself beside a name that reads as it, a folder of such bytes, names that are text,
/// names that begin with a mark of byte order, and none.
QByteArrayList nameSeeds()
{
    using namespace Qt::StringLiterals;
    return {
        "caf\xe9.png"_ba, "x\xe9.png\nx\xe8.png"_ba, "y\xef\xbf\xbd.png\0y\xe9.png"_ba,
        "a.png\nd\xe9\nb\xe9.png\nd\xe8"_ba,
        "-x.png\n--help\n %#?\\.png\ncaf\xc3\xa9.png\ncafe\xcc\x81.png"_ba,
        "\xff\xfe\n\xc0\xaf\n\xed\xa0\x80\n\xef\xbb\xbf"
        "bom"_ba,
        // A mark of byte order, which the toolkit drops from the start of a text, before a byte that is none.
        "\xef\xbb\xbf\xe9.png\n\xe9.png"_ba, QByteArray(255, '\xe9') + '\n' + QByteArray(255, 'a'), ""_ba};
}

/// Names that a drop suggests for a picture: a file's, a path's, one of a folder, one across lines, one of
/// bytes that are no text, one longer than a file's may be, one with a letter beyond the first 65536, one
/// with a mark that turns the writing round, and letters of three bytes to 255 bytes and to 256.
QByteArrayList droppedNameSeeds()
{
    using namespace Qt::StringLiterals;
    const QByteArray euros = QByteArray("\xe2\x82\xac").repeated(83);
    return {"shot.png"_ba,
            " /home/someone/shot 2.png\n"_ba,
            "folder/"_ba,
            "two\nlines.png"_ba,
            "caf\xe9.png"_ba,
            QByteArray(256, 'a'),
            "\xf0\x9f\x93\xb7 shot.png"_ba,
            "shot\xe2\x80\xae"_ba + "gnp.exe"_ba,
            euros + "ab.png"_ba,
            euros + "abc.png"_ba};
}

void write(const QDir& folder, const QByteArrayList& seeds)
{
    require(folder.mkpath("."), "the folder can be made");
    for (qsizetype index = 0; index < seeds.size(); ++index) {
        QFile file(folder.filePath(QString("seed-%1").arg(index)));
        require(file.open(QIODevice::WriteOnly) && file.write(seeds[index]) == seeds[index].size(),
                "the seed can be written");
    }
}

/// Settings files as they were before a run, and after another run wrote them, split by a NUL byte: recent
/// lists, the file dialog's folders and places and a layout that both changed, lists at their length, one
/// with an entry twice, a file that the toolkit finds fault with, and none.
QByteArrayList settingsSeeds()
{
    const QByteArray five = "/1, /2, /3, /4, /5";
    return {
        QByteArray("[FileHandling]\nRecentFiles=/a, /b\nRecentProjects=/p\n[UI]\nGeometry=g0\n") + '\0' +
            "[FileHandling]\nRecentFiles=/t, /a, /b\nRecentProjects=/q, /p\n[UI]\nGeometry=g1\n"
            "SubWindows\\Tips=t1\n",
        QByteArray("[FileDialog]\nhistory=file:///a, file:///b\n") + '\0' +
            "[FileDialog]\nhistory=file:///a, file:///b, file:///t\n",
        "[FileHandling]\nRecentFiles=" + five +
            "\n[FileDialog]\nhistory=file:///1, file:///2, file:///3, "
            "file:///4, file:///5, file:///6\n" +
            '\0' + "[FileHandling]\nRecentFiles=/t, " + five +
            "\n[FileDialog]\nhistory=file:///2, file:///3, file:///4, file:///5, file:///6, file:///t\n",
        QByteArray("[FileDialog]\nshortcuts=file:, file:///a, file:///b\n") + '\0' +
            "[FileDialog]\nshortcuts=file:, file:///b, file:///t, file:///b\n",
        QByteArray("[FileDialog]\nshortcuts=file:///fuzzed/place\n") + '\0' + "[FileDialog]\nshortcuts=\n",
        QByteArray("[FileHandling]\nRecentFiles=/a, /a, /fuzzed/mine\n") + '\0' +
            "[FileHandling]\nRecentFiles=/fuzzed/mine, /t\n",
        QByteArray("[General]\nOld=1\n[Broken\nB=2\n") + '\0' + "[Broken\n[FileHandling]\nRecentFiles=/t\n",
        QByteArray(1, '\0')};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: write_fuzz_seeds FOLDER\n", stderr);
        return EXIT_FAILURE;
    }
    const Toolkit toolkit;
    const QDir root(QFile::decodeName(argv[1]));
    write(root.filePath("exif"), exifSeeds());
    write(root.filePath("png"), pngSeeds());
    write(root.filePath("tiff"), tiffSeeds());
    write(root.filePath("claims"), pngSeeds() + tiffSeeds() + exifSeeds() + bmpSeeds() + cutJpegSeeds() +
                                       gifSeeds() + xbmSeeds() + webpSeeds() + pnmSeeds() + icoSeeds() +
                                       wbmpSeeds() + tgaSeeds() + xpmSeeds() + mngSeeds() + unreadSeeds() +
                                       readerBoundSeeds() + damagedSeeds() + cutHeaderSeeds());
    write(root.filePath("received"),
          pngSeeds() + tiffSeeds() + exifSeeds() + bmpSeeds() + cutJpegSeeds() + gifSeeds() + xbmSeeds() +
              webpSeeds() + xpmSeeds() + mngSeeds() + tgaSeeds() + pnmSeeds() + icoSeeds() + wbmpSeeds() +
              unreadSeeds() + readerBoundSeeds() + damagedSeeds() + cutHeaderSeeds() + droppedNameSeeds());
    write(root.filePath("project"), projectSeeds());
    write(root.filePath("control"), controlSeeds());
    write(root.filePath("preferences"), preferenceSeeds());
    write(root.filePath("names"), nameSeeds());
    write(root.filePath("settings"), settingsSeeds());
    write(root.filePath("engine"), engineSeeds());
}
