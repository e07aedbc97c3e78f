#include "support/WidgetApp.h"

namespace {
const auto* const environment = ::testing::AddGlobalTestEnvironment(new quillark::test::WidgetApp);
}
