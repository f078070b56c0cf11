#pragma once

#include <functional>

// How the launcher meets the signals that would otherwise end it on the spot.
//
// SIGTERM (a session logging out), SIGINT and SIGHUP quit it the way its "Quit" does: the event
// loop ends and everything main built is destroyed in order, so nothing is left half done
// (an update's private folder, the instance lock). SIGPIPE and SIGXFSZ, raised by a write to a
// pipe nobody reads or past the file-size limit, are caught and do nothing: the write fails
// instead, and the checked save keeps the previous file. Caught rather than ignored, so that
// the programs the launcher starts begin with the usual handling of both.

// Call first in main. A quit signal from here on is kept until quitOnSignals() takes it.
void catchProcessSignals();

// Call once the application object exists: a quit signal then runs quit from the event loop.
void quitOnSignals(std::function<void()> quit);
