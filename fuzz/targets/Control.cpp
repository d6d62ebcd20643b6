// A host's control file.

#include "host/GasPipe.h"
#include "support/Input.h"
#include "support/Require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString before = gasPipeInputPath();
    const QString outputBefore = gasPipeOutputPath();

    // As a control file that arrives while a job runs is first read.
    fuzz::InputFile arriving(fuzz::bytesOf(data, size));
    GasPipe unpublished("/folder/control.xml");
    if (unpublished.read(arriving))
        fuzz::require(unpublished.outputPath() == "/folder/" + unpublished.attribute("imageOut", "src"),
                      "the cut-out's path is the folder and the source attribute");
    fuzz::require(gasPipeInputPath() == before && gasPipeOutputPath() == outputBefore,
                  "a file that is only read publishes nothing");

    fuzz::InputFile file(fuzz::bytesOf(data, size));
    GasPipe pipe("/folder/control.xml");
    if (pipe.load(file)) {
        fuzz::require(gasPipeInputPath() == "/folder/" + pipe.attribute("imageIn", "src"),
                      "the picture's path is the folder and the source attribute");
    } else {
        fuzz::require(gasPipeInputPath() == before, "a refused file publishes nothing");
    }
    return 0;
}
