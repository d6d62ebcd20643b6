// A host's control file.

#include "host/GasPipe.h"
#include "support/Input.h"
#include "support/Require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InputFile file(fuzz::bytesOf(data, size));
    const QString before = gasPipeInputPath();
    GasPipe pipe("/folder/control.xml");
    if (pipe.load(file)) {
        fuzz::require(gasPipeInputPath() == "/folder/" + pipe.attribute("imageIn", "src"),
                      "the picture's path is the folder and the source attribute");
    } else {
        fuzz::require(gasPipeInputPath() == before, "a refused file publishes nothing");
    }
    return 0;
}
