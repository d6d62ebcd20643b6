#include "seeds/Seeds.h"

#include "document/ProjectKeys.h"
#include "image/PixelViews.h"
#include "support/ProjectBytes.h"
#include "support/Workbench.h"

namespace fuzz {
namespace {

class SeedProject : public Workbench {
public:
    explicit SeedProject(int divisor)
    {
        openAnalysed(harness::discPicture(seedPictureSize), divisor);
        host().setBrushSize(4);
        maskDisc();
    }

    void addOneOfEachObject()
    {
        addRectPatch({4, 4, 12, 12})->setProtected(true);
        addPolyPatch({{14, 2}, {28, 8}, {18, 20}});
        addBrushPatch({8, 18}, {22, 18});
        addForcedEdge({3, 12}, {29, 10});
    }

    void cutOutWhole() { cutOut(); }

    QVariantMap document() const { return model().toVariant().toMap(); }
};

QVariantMap withDeepPictures(QVariantMap document)
{
    gil::bgra16_image_t pixels(seedPictureSize.width(), seedPictureSize.height(),
                               gil::bgra16_pixel_t(1000, 20000, 30000, 1 << 15));
    document[ProjectKeys::Source] = document[ProjectKeys::Output] =
        OvSourceImage(gil::view(pixels), "deep").toVariant();
    return document;
}

} // namespace

QByteArrayList projectSeeds()
{
    QByteArrayList seeds;
    for (const int divisor : {1, 2, 4}) {
        SeedProject project(divisor);
        seeds.append(projectOf(withDeepPictures(project.document())));
        project.addOneOfEachObject();
        seeds.append(projectOf(project.document()));
    }
    // An output that holds previews, as told, and a telling of another type.
    SeedProject previewed(2);
    QVariantMap document = previewed.document();
    document[ProjectKeys::OutputHoldsPreviews] = true;
    seeds.append(projectOf(document));
    document[ProjectKeys::OutputHoldsPreviews] = QStringLiteral("yes");
    seeds.append(projectOf(document));
    // The name of a picture that came without a file, one that names a file and one that does not.
    for (const QString& name : {QStringLiteral("kitten.png"), QStringLiteral("../up.png")}) {
        document[ProjectKeys::PictureName] = name;
        seeds.append(projectOf(document));
    }
    document.remove(ProjectKeys::PictureName);
    // Cut short in the header, halfway and just before the end; nothing at all, and part of the first number.
    const QByteArray whole = seeds.back();
    for (const qsizetype length :
         {qsizetype(7), whole.size() / 2, whole.size() - 9, qsizetype(0), qsizetype(2)})
        seeds.append(whole.first(length));
    // Whole, with the count of the document's values damaged; and a picture, which may be named as a project.
    seeds.append(QByteArray(whole).replace(15, 4, QByteArray::fromHex("7FFFFFFF")));
    seeds.append(pngSeeds().value(0));
    // A cut-out of its own, which is read again to go under a preview under a host.
    SeedProject cut(1);
    cut.cutOutWhole();
    seeds.append(projectOf(cut.document()));
    return seeds;
}

} // namespace fuzz
