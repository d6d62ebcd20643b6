#include "support/HeldFaces.h"

#include <QCoreApplication>
#include <QFont>
#include <QObject>
#include <QRawFont>

#include <vector>

namespace {

/// A raw font keeps its face open, and so every size drawn in that face finds it; the holder goes with the
/// application, before the toolkit's fonts do.
class FaceHolder : public QObject {
public:
    using QObject::QObject;

    std::vector<QRawFont> faces;
};

} // namespace

bool holdFacesOf(const QFont& font)
{
    auto* holder = new FaceHolder(QCoreApplication::instance());
    bool allOpened = true;
    for (const bool bold : {false, true}) {
        for (const bool italic : {false, true}) {
            QFont face(font);
            face.setBold(bold);
            face.setItalic(italic);
            QRawFont raw = QRawFont::fromFont(face);
            allOpened = allOpened && raw.isValid();
            holder->faces.push_back(std::move(raw));
        }
    }
    return allOpened;
}
