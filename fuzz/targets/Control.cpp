// A host's control file.

#include "host/GasPipe.h"
#include "host/HostError.h"
#include "support/Input.h"
#include "support/Require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The published paths outlive a call of this function, so an earlier input may have left them
    // set. Hence the later checks compare with the values found here, not with empty ones.
    const QString before = gasPipeInputPath();
    const QString outputBefore = gasPipeOutputPath();
    const bool tooLong = qint64(size) > GasPipe::maxFileBytes;

    // As a control file that arrives while a job runs is first read.
    try {
        fuzz::InputFile arriving(fuzz::bytesOf(data, size));
        GasPipe unpublished("/folder/control.xml");
        if (unpublished.read(arriving))
            fuzz::require(unpublished.outputPath() == "/folder/" + unpublished.attribute("imageOut", "src"),
                          "the cut-out's path is the folder and the source attribute");
        // Reached whether `read` gave true or false: content that is merely refused comes back as
        // false, and only excess length may throw.
        fuzz::require(!tooLong, "a file beyond the bound is refused");
    } catch (const HostError&) {
        fuzz::require(tooLong, "only a file beyond the bound is refused with a reason");
    }
    fuzz::require(gasPipeInputPath() == before && gasPipeOutputPath() == outputBefore,
                  "a file that is only read publishes nothing");

    // The same bytes again in a second pipe, now through `load`, which must publish the input path
    // when it succeeds.
    try {
        fuzz::InputFile file(fuzz::bytesOf(data, size));
        GasPipe pipe("/folder/control.xml");
        if (pipe.load(file)) {
            fuzz::require(gasPipeInputPath() == "/folder/" + pipe.attribute("imageIn", "src"),
                          "the picture's path is the folder and the source attribute");
            return 0;
        }
    } catch (const HostError&) {
        fuzz::require(tooLong, "only a file beyond the bound is refused with a reason");
    }
    // Both a false answer and a caught `HostError` arrive here, since success has already
    // returned.
    fuzz::require(gasPipeInputPath() == before, "a refused file publishes nothing");
    return 0;
}
