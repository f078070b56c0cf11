// Stands in for an application in tests of the "open" action. Appends one line to the file
// named by its first argument: its other arguments and its startup-notification id, tab-separated.
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    std::FILE *log = std::fopen(argv[1], "a");
    if (!log)
        return 1;
    for (int i = 2; i < argc; ++i)
        std::fprintf(log, "%s\t", argv[i]);
    const char *id = std::getenv("DESKTOP_STARTUP_ID");
    std::fprintf(log, "ID=%s\n", id ? id : "");
    std::fclose(log);
    return 0;
}
