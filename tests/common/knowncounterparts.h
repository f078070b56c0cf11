#pragma once

// The installed applications of a test desktop read once, as a start reads them after its
// window is shown: every AppLauncher made afterwards knows from its construction on which
// built-in entries the desktop has counterparts for, as on any start but the first.

#include "applauncher.h"
#include "hangguard.h"

#include <QSignalSpy>

// True once the update was taken over; the desktop must have at least one application.
inline bool readInstalledApplications()
{
    AppLauncher launcher;
    QSignalSpy changed(&launcher, &AppLauncher::applicationsChanged);
    launcher.updateInstalledApplications();
    return changed.count() > 0 || changed.wait(kHangGuardMs);
}
