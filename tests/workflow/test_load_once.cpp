#include "load_once.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(LoadOnce, ActivationSchedulesOnceAndThePostedLoadRunsOnce)
{
    LoadOnce load;
    EXPECT_FALSE(load.done());
    EXPECT_TRUE(load.schedule());
    EXPECT_FALSE(load.schedule()) << "a paint after the activation posts nothing more";
    EXPECT_FALSE(load.done()) << "scheduling is not loading";
    EXPECT_TRUE(load.claim());
    EXPECT_TRUE(load.done());
    EXPECT_FALSE(load.claim());
    EXPECT_FALSE(load.schedule()) << "a later activation loads nothing";
}

TEST(LoadOnce, FirstInputBeforeThePostedLoadRunsItAndThePostedOneIsIdle)
{
    LoadOnce load;
    EXPECT_TRUE(load.schedule());
    EXPECT_TRUE(load.claim()); // the input
    EXPECT_FALSE(load.claim()); // the posted load arriving later
}

TEST(LoadOnce, InputWithoutAnyActivationOrPaintStillLoads)
{
    LoadOnce load;
    EXPECT_TRUE(load.claim());
    EXPECT_FALSE(load.schedule());
    EXPECT_FALSE(load.claim());
}

} // namespace
} // namespace kelvor
