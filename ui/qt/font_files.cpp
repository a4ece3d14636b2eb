/*
 * Lists the faces Fontconfig has under the layout's family name and tries to open the file of
 * each; one failure turns the whole answer to false.
 */
#include "font_files.h"

#include "layout.h"

#include <fcntl.h>
#include <unistd.h>

namespace kelvor {

namespace {

bool opens(const FcChar8 *file)
{
    const int fd = ::open(reinterpret_cast<const char *>(file), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

bool allFilesOpen(const FcFontSet *fonts)
{
    // An empty set passes, which is why tahomaLoads checks nfont first.
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8 *file = nullptr;
        // The string belongs to the pattern and must not be freed here.
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !opens(file))
            return false;
    }
    return true;
}

bool tahomaLoads()
{
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(layout::faceName.data()));
    // Without FC_FILE requested, the listed patterns would carry no path and allFilesOpen would
    // reject them.
    FcObjectSet *file = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet *found = FcFontList(nullptr, pattern, file);
    const bool loads = found && found->nfont > 0 && allFilesOpen(found);
    if (found)
        FcFontSetDestroy(found);
    FcObjectSetDestroy(file);
    FcPatternDestroy(pattern);
    return loads;
}

} // namespace kelvor
