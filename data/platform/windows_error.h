#pragma once

// Windows only: what the program shows for a GetLastError value.
namespace kelvor {

// Windows error numbers are shown as they are: they are the numbers Windows
// users and their administrators already know ("I/O error 32" is a file held
// open by another program). Two exceptions keep the program's own codes
// unambiguous: both full-disk errors become ioDiskFull, and the few Windows
// numbers that coincide with a code of the program's own meaning (they belong
// to semaphores and never come from a file call) move to ioOtherBase + n.
int ioCodeFromWindowsError(unsigned long error);

} // namespace kelvor
