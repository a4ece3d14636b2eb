/*
 * Drives LoadOnce by hand, without a window, to pin down who gets to run the single load: the
 * posted one or the user's first input. Three tests walk fixed call sequences, and a table test
 * replays scripted events through outcome(). Each test and row starts with a fresh object, and the
 * calls change its state, so the order of the expectations matters.
 */
#include "load_once.h"

#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kelvor {
namespace {

using Input = LoadOnce::Input;
using Activation = LoadOnce::Activation;
using testing_support::PrintTo;
using testing_support::RowName;

TEST(LoadOnce, ActivationSchedulesOnceAndThePostedLoadRunsOnce)
{
    LoadOnce load;
    EXPECT_FALSE(load.done());
    EXPECT_TRUE(load.schedule());
    EXPECT_FALSE(load.schedule()) << "a paint after the activation posts nothing more";
    EXPECT_FALSE(load.done()) << "scheduling is not loading";
    // done() turns true as soon as claim() hands the load out, with no later call to report it
    // finished.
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
    // The message posted earlier still arrives, so claim() has to refuse or the load would run
    // twice.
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

struct ActivationRow {
    std::string name;
    // What the window sees, each with what comes of it: "activate:load",
    // "activate:none", "activate:refresh", "paint:post", "paint:none",
    // "claim:run", "claim:none", "input:load", "input:pass".
    std::string events;
};

class Activations : public testing::TestWithParam<ActivationRow> {};

std::string outcome(LoadOnce &load, const std::string &event)
{
    if (event == "activate") {
        switch (load.activate()) {
        case Activation::postLoad: return "load";
        case Activation::refresh: return "refresh";
        case Activation::none: return "none";
        }
    }
    if (event == "paint")
        return load.schedule() ? "post" : "none";
    if (event == "claim")
        return load.claim() ? "run" : "none";
    if (event == "input")
        return load.input() == Input::loadAndDrop ? "load" : "pass";
    // This text contains spaces, which no step read by >> can, so a misspelt event fails the
    // comparison.
    return "unknown event " + event;
}

TEST_P(Activations, OnlyTheFirstLoadsAndOnlyThoseAfterTheLoadRefresh)
{
    LoadOnce load;
    std::istringstream events(GetParam().events);
    for (std::string step; events >> step;) {
        // For "paint:post" the colon is at 5, so "paint" is run and its result is joined on again
        // to be compared with the whole step.
        const std::string event = step.substr(0, step.find(':'));
        EXPECT_EQ(event + ":" + outcome(load, event), step);
    }
}

// A refresh needs both an earlier activation and a load already taken: after "paint:post
// claim:run" the first activation gives none, the second refresh.
INSTANTIATE_TEST_SUITE_P(
    LoadOnce, Activations,
    testing::Values(
        ActivationRow{"FirstPostsTheLoadLaterOnesRefresh",
                      "activate:load claim:run activate:refresh activate:refresh"},
        ActivationRow{"ActivatedAgainBeforeThePostedLoadRan", "activate:load activate:none claim:run activate:refresh"},
        ActivationRow{"FirstAfterAPaintLoadedIsNotARefresh", "paint:post claim:run activate:none activate:refresh"},
        ActivationRow{"FirstWhileAPaintsLoadIsPosted", "paint:post activate:none claim:run activate:refresh"},
        ActivationRow{"FirstAfterAnInputLoadedIsNotARefresh", "input:load activate:none activate:refresh"},
        ActivationRow{"AnInputBetweenActivationAndLoad", "activate:load input:load claim:none activate:refresh"}),
    RowName{});

} // namespace
} // namespace kelvor
