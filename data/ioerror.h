#pragma once

#include <stdexcept>
#include <string>

namespace kelvor {

// The program's I/O codes, the numbers the user sees in the error box.
enum IoCode : int {
    ioFileNotFound = 2,
    ioPathNotFound = 3,
    ioTooManyOpenFiles = 4,
    ioAccessDenied = 5,
    // Another program has the file in use for longer than a save waits:
    // Windows' sharing violation, the same number on every system.
    ioFileInUse = 32,
    ioReadBeyondEof = 100,
    ioDiskFull = 101,
    ioInvalidNumericInput = 106,
};

// A failed file operation. It ends the handler that raised it; the window's
// guard shows it in the error box.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code);
    int code() const { return code_; }

private:
    int code_;
};

// The text of the error box for an I/O code, full stop included.
std::string ioErrorMessage(int code);

// System error numbers to I/O codes. The codes above keep their meaning
// on every system; any other cause shows as "I/O error N" with N at or above
// ioOtherBase, so it can never be mistaken for one of them.
inline constexpr int ioOtherBase = 1000;
int ioCodeFromErrno(int err);

} // namespace kelvor
