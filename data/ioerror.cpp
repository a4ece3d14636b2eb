#include "ioerror.h"

#include <cerrno>

namespace kelvor {

EInOutError::EInOutError(int code) : std::runtime_error(ioErrorMessage(code)), code_(code)
{
}

namespace {

std::string plainMessage(int code)
{
    switch (code) {
    case ioFileNotFound:
        return "The specified file was not found";
    case ioPathNotFound:
        return "Invalid file name - %s";
    case ioTooManyOpenFiles:
        return "Too many open files";
    case ioAccessDenied:
        return "File access denied";
    case ioReadBeyondEof:
        return "Read beyond end of file";
    case ioDiskFull:
        return "Disk full";
    case ioInvalidNumericInput:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

} // namespace

std::string ioErrorMessage(int code)
{
    std::string text = plainMessage(code);
    // The box ends a sentence unless the text already ends in punctuation at
    // or below the full stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

int ioCodeFromErrno(int err)
{
    switch (err) {
    case ENOENT:
        return ioFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return ioPathNotFound;
    case EMFILE:
    case ENFILE:
        return ioTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    // A pipe or device with nobody at its other end.
    case ENXIO:
        return ioAccessDenied;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return ioDiskFull;
    default:
        return ioOtherBase + err;
    }
}

} // namespace kelvor
