#pragma once

// GLib's headers declare members named "signals", which Qt's keyword macro would break, so this
// header comes before every Qt header in the files that include it.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QString>

#include <memory>

// Owning pointers to GLib objects and errors, and GLib's text in Qt's strings.

template<typename T>
struct GObjectDeleter
{
    void operator()(T *object) const { g_object_unref(object); }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorDeleter
{
    void operator()(GError *error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GStrvDeleter
{
    void operator()(char **strings) const { g_strfreev(strings); }
};
using GStrvPtr = std::unique_ptr<char *, GStrvDeleter>;

inline QString fromGlib(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}
