// Smart search: turning it on, deleting its models, and their size on disk.
// The lifecycle itself lives in SmartSearch.
#include "model/AppModel.h"
#include "model/SmartSearch.h"

namespace quillark {

void AppModel::enableSmartSearch() {
    smart_->enable();
}

void AppModel::deleteModels() {
    smart_->deleteModels();
}

std::int64_t AppModel::modelsDiskUsage() const {
    return smart_->diskUsage();
}

std::size_t AppModel::smartSearchTaskCount() const {
    return smart_->taskCount();
}

}  // namespace quillark
