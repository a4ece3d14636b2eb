#pragma once

#include "kompetence.h"

#include <filesystem>
#include <span>
#include <string>

namespace kelvor {

// The overview report of the used region as the bytes of the file: a header
// of machine identifiers, a rule, one line per worker with "X" where the
// cell is 1, and a closing rule; every line ends with CR LF, the text is in
// the ANSI code page. jmena holds one worker name per row of the region,
// identifikatory one plain ASCII machine identifier per column.
std::string sestavPrehled(const Kompetence &canWork, const UsedRegion &region,
                          std::span<const std::u16string> jmena,
                          std::span<const std::string> identifikatory);

// Writes the report as the whole content of cesta. A failure raises the
// I/O error and leaves a file that was already there as it was.
void zapisPrehled(const std::filesystem::path &cesta, const std::string &bytes);

} // namespace kelvor
