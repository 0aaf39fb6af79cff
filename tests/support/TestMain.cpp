/*
 * Installs the report hook after GoogleTest takes its flags, before tests run.
 */
#include "support/ReportCapture.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::installReportHook();
    return RUN_ALL_TESTS();
}
