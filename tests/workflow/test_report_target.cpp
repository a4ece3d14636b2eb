#include "fake_view.h"
#include "ioerror.h"
#include "kvalifikace.h"
#include "workflow.h"

#include "../support/tempdir.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Before the first save the data's name is free: a report written there
// would be read as the matrix at the next start.
TEST(Workflow, ReportUnderTheDataFileNameIsRefusedBeforeTheFirstSave)
{
    TempCwd cwd;
    FakeView view;
    Workflow workflow{view, "Kelvor"};
    workflow.FormActivate();
    view.messages.clear();
    view.reportPath = SouborKvalifikace::jmeno;

    workflow.btnPrehledClick();

    EXPECT_TRUE(fs::is_empty(cwd.dir())) << "neither the report nor anything beside it written";
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, ioErrorMessage(ioAccessDenied));
    EXPECT_EQ(view.messages[0].ikona, Zprava::Ikona::Chyba);
}

} // namespace
} // namespace kelvor
