#include "engine/version.h"

#include "dumpling_version.h"  // written into the build tree at every build

namespace engine {

const char* Version() { return DUMPLING_VERSION; }

}  // namespace engine
