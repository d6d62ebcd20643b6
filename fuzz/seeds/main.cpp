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

void write(const QDir& folder, const QByteArrayList& seeds)
{
    require(folder.mkpath("."), "the folder can be made");
    for (qsizetype index = 0; index < seeds.size(); ++index) {
        QFile file(folder.filePath(QString("seed-%1").arg(index)));
        require(file.open(QIODevice::WriteOnly) && file.write(seeds[index]) == seeds[index].size(),
                "the seed can be written");
    }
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
                                       tgaSeeds() + xpmSeeds() + mngSeeds() + unreadSeeds() +
                                       readerBoundSeeds());
    write(root.filePath("received"), pngSeeds() + tiffSeeds() + exifSeeds() + bmpSeeds() + cutJpegSeeds() +
                                         gifSeeds() + xbmSeeds() + mngSeeds() + tgaSeeds() + unreadSeeds() +
                                         readerBoundSeeds());
    write(root.filePath("project"), projectSeeds());
    write(root.filePath("control"), controlSeeds());
    write(root.filePath("preferences"), preferenceSeeds());
    write(root.filePath("engine"), engineSeeds());
}
