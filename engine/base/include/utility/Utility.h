#pragma once

// The vocabulary that all engine code shares, usable without qualification in the engine's namespaces.

#include "pellux.h"
#include "utility/Arrays.h"
#include "utility/Colour.h"
#include "utility/Progress.h"
#include "utility/Rect.h"
#include "utility/Saturate.h"
#include "utility/Vec.h"

namespace classification {
using namespace tarvik::utility;
}
namespace morphology {
using namespace tarvik::utility;
}
namespace watershed {
using namespace tarvik::utility;
}
namespace pellux {
using namespace tarvik::utility;
}
namespace tarvik::matting {
using namespace tarvik::utility;
}
