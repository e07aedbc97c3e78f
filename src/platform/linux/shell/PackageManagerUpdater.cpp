/*
 * Shows the fixed notice about package-manager updates, but only if an inform callback was given.
 */
#include "platform/linux/shell/PackageManagerUpdater.h"

namespace quillark {

void PackageManagerUpdater::checkForUpdates() {
    if (inform_) {
        inform_(kTitle, kText);
    }
}

}  // namespace quillark
