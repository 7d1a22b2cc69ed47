// vacuum-grade's usage text against the table its command line is read by.

#include <gtest/gtest.h>

#include "grade_options.h"
#include "usage_check.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace {

TEST(GradeUsage, StatesEveryOptionWithTheBoundsAndDefaultsItIsReadWith) {
    GradeOptions options;
    EXPECT_EQ(usageDisagreement(gradeUsage, gradeOptionTable(options)), "");
}

}  // namespace
