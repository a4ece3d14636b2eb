#pragma once

#include <fontconfig/fontconfig.h>

namespace kelvor {

// A cache may still list a face whose files have gone (a folder of links
// whose targets were removed or hidden). Qt would then measure with that
// face's metrics while the glyphs come from another, so a face counts only
// when its files open.
bool allFilesOpen(const FcFontSet *fonts);

// Fontconfig lists Tahoma, and every file it lists for it opens. A list,
// unlike a match, runs no alias rules: only a face really named Tahoma.
bool tahomaLoads();

} // namespace kelvor
