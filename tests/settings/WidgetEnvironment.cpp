// One QApplication for the whole program, whichever tests run.
#include <gtest/gtest.h>

#include "support/WidgetApp.h"

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new quillark::test::WidgetApp);

}  // namespace
