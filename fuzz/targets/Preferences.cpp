// The preference files that tell where a host keeps its plug-ins, in both their forms.

#include "host/PhotoshopPaths.h"
#include "support/Input.h"
#include "support/Require.h"

namespace {

/// A system on which some references resolve, so that the records are read to their end.
class SomeVolumes : public FileReferences {
    bool isMountedVolume(qint16 volume) const override { return volume < 0; }

    std::optional<QString> pathOf(const FileSpec& file) const override
    {
        constexpr qsizetype longestName = 63;
        fuzz::require(file.name.size() <= longestName, "a name stays inside its record");
        if (file.parentDirectory % 2 != 0)
            return std::nullopt;
        return '/' + QString::fromLatin1(file.name);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const char* name : {"Adobe Photoshop CS3 Paths", "Adobe Photoshop CC Paths"}) {
        const PhotoshopPath found = parsePhotoshopPaths(name, fuzz::bytesOf(data, size), SomeVolumes());
        fuzz::require(found.path.isEmpty() == (found.kind == PhotoshopPath::Nothing),
                      "a folder that was found has a path");
    }
    return 0;
}
