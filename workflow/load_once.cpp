/*
 * Flags that never reset grant at most one post and one run of the load.
 */
#include "load_once.h"

#include <utility>

namespace kelvor {

bool LoadOnce::schedule()
{
    if (scheduled || loaded)
        return false;
    scheduled = true;
    return true;
}

LoadOnce::Activation LoadOnce::activate()
{
    // The exchange comes first, so an activation before the load still counts.
    if (std::exchange(activated, true) && loaded)
        return Activation::refresh;
    return schedule() ? Activation::postLoad : Activation::none;
}

bool LoadOnce::claim()
{
    if (loaded)
        return false;
    loaded = true;
    return true;
}

LoadOnce::Input LoadOnce::input()
{
    // A load still posted then gets false from claim.
    return claim() ? Input::loadAndDrop : Input::pass;
}

} // namespace kelvor
