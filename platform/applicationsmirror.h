#pragma once

#include "installedapplications.h"

#include <QString>

#include <atomic>

// The all-users folder of program shortcuts: a mirror of the desktop's installed applications,
// one shortcut file ("<display name>.lnk", a symbolic link to the desktop entry) per application
// that the desktop shows, in a sub-folder named after the entry's main category as desktop menus
// show it ("Accessories", "Sound & Video", ...; "Other" for an entry without one). No two
// shortcuts share a name, in any of the sub-folders: of two applications of one name, the one
// that had it keeps it (else the first by desktop id), and the other's name is followed by its
// program's ("Task Manager (xfce4-taskmanager)"), else by its desktop id's. A shortcut keeps its
// name from one update to the next for as long as the application's name stays. It is derived
// data, kept under the user's cache folder.
class ApplicationsMirror
{
public:
    // The mirror's folder as it was last brought up to date, or an empty string when it cannot
    // be had. Not created here.
    static QString folder();

    // Brings the mirror up to date: only links that changed are written, and links to entries
    // that are gone are removed. The applications are read only when their stamp changed since
    // the mirror was made. Once cancelled is set it stops between two entries or links and
    // leaves the mirror's stamp as it was, so the next update finishes the work. True when the
    // mirror changed.
    static bool update(InstalledApplications &installed, const std::atomic_bool &cancelled);
};
