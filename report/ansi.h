#pragma once

#include <string>
#include <string_view>

namespace kelvor {

// Text from the program's UTF-16 to the system's single-byte ANSI code page
// with the system's default conversion: one byte per character. A character
// the code page lacks becomes "?" (Windows first tries a similar letter).
std::string toAnsi(std::u16string_view text);

} // namespace kelvor
