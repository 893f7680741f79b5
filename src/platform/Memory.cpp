#include "platform/Memory.h"

#include <malloc.h>

namespace vx {

void releaseFreeMemory() { ::malloc_trim(0); }

} // namespace vx
