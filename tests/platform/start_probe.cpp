// Stands in for a program that the launcher starts, to show what it starts with. Appends one
// line to the file that CLEAN_START_LOG names: its first argument (or "-"), its open
// descriptors, its working folder, its ignored and blocked signals as /proc tells them, whether
// it leads a session of its own, and the variables of its environment that the launcher must
// leave as it was given them, tab-separated.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

// "fds=0,1,2": the descriptors open when the program began (the listing's own left out).
std::string descriptors()
{
    std::string listed = "fds=";
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return listed + "?";
    bool first = true;
    while (const dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(folder))
            continue;
        listed += (first ? "" : ",") + std::string(entry->d_name);
        first = false;
    }
    closedir(folder);
    return listed;
}

// The lines "SigIgn:\t..." and "SigBlk:\t..." of /proc/self/status, as "SigIgn=...".
std::string signalMasks()
{
    std::string masks;
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return "?";
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        for (const char *name : {"SigIgn:", "SigBlk:"}) {
            if (std::strncmp(line, name, std::strlen(name)) == 0) {
                std::string value = line + std::strlen(name);
                value.erase(0, value.find_first_not_of(" \t"));
                value.erase(value.find_last_not_of(" \t\n") + 1);
                masks += "\t" + std::string(name, std::strlen(name) - 1) + "=" + value;
            }
        }
    }
    std::fclose(status);
    return masks;
}

// "session=own" when the program leads a session of its own, else "session=inherited".
std::string session()
{
    return getsid(0) == getpid() ? "session=own" : "session=inherited";
}

// "NAME=value", or "NAME unset".
std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(name) + "=" + value : std::string(name) + " unset";
}

} // namespace

int main(int argc, char *argv[])
{
    // Taken before anything here opens a file.
    const std::string fds = descriptors();
    const char *logPath = std::getenv("CLEAN_START_LOG");
    if (!logPath)
        return 2;
    char folder[4096];
    if (!getcwd(folder, sizeof folder))
        std::strcpy(folder, "?");
    const std::string masks = signalMasks();
    std::FILE *log = std::fopen(logPath, "a");
    if (!log)
        return 1;
    std::fprintf(log, "%s\t%s\tcwd=%s%s\t%s\t%s\t%s\n", argc > 1 ? argv[1] : "-", fds.c_str(), folder, masks.c_str(),
                 session().c_str(), variable("QT_QPA_PLATFORM").c_str(), variable("PWD").c_str());
    std::fclose(log);
    return 0;
}
