// LV2_PATH names the build tree's bundle folder and nothing else, for the plugins loaded
// here and for the LV2 tools the tests run: installed plugins stay out of the way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
    const std::filesystem::path bundle = ONDREL_LV2_BUNDLE;
    setenv("LV2_PATH", bundle.parent_path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
