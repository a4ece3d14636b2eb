#include "load_once.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using Input = LoadOnce::Input;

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
    EXPECT_EQ(load.input(), Input::pass);
}

TEST(LoadOnce, FirstInputBeforeThePostedLoadRunsItAndGoesNoFurther)
{
    LoadOnce load;
    EXPECT_TRUE(load.schedule());
    EXPECT_EQ(load.input(), Input::loadAndDrop);
    EXPECT_TRUE(load.done());
    EXPECT_FALSE(load.claim()) << "the posted load arriving later";
    EXPECT_EQ(load.input(), Input::pass);
}

TEST(LoadOnce, InputWithoutAnyActivationOrPaintStillLoads)
{
    LoadOnce load;
    EXPECT_EQ(load.input(), Input::loadAndDrop);
    EXPECT_FALSE(load.schedule());
    EXPECT_FALSE(load.claim());
    EXPECT_EQ(load.input(), Input::pass);
}

} // namespace
} // namespace kelvor
