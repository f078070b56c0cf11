#pragma once

// How long a test waits for what it expects (a signal, a line of output, a window shown or
// hidden on the X server, a file written, a process started or ended) before it takes the
// wait for a hang and fails. A wait ends the moment the thing comes, so the bound costs nothing
// when all is well; it says nothing of speed, which bench/ measures.
//
// The tests run built with AddressSanitizer, twice as many at once as the machine has
// processors, beside other builds: there a start of the program that takes a second on a quiet
// machine takes tens. The bound stands far above that. The whole test has a bound of its own,
// CTest's TIMEOUT (cmake/KavrikTest.cmake), above any one wait.
inline constexpr int kHangGuardMs = 120'000;

// How long a test waits for a great deal of work that the program does at its background
// priority (thousands of desktop entries read, hundreds of icons made): on a machine busy with
// work of a higher priority it gets a sliver of a processor, and takes minutes.
inline constexpr int kBackgroundWorkGuardMs = 600'000;
