#include "load_once.h"

namespace kelvor {

bool LoadOnce::schedule()
{
    if (scheduled || loaded)
        return false;
    scheduled = true;
    return true;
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
    return claim() ? Input::loadAndDrop : Input::pass;
}

} // namespace kelvor
