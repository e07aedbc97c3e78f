#include "platform/linux/ocr/OpenMpOneThread.h"

#include <omp.h>

namespace quillark {

// No active parallel level: a team asks for any number of threads and gets
// the one that starts it.
OpenMpOneThread::OpenMpOneThread() : previousLevels_(omp_get_max_active_levels()) {
    omp_set_max_active_levels(0);
}

OpenMpOneThread::~OpenMpOneThread() {
    omp_set_max_active_levels(previousLevels_);
}

}  // namespace quillark
