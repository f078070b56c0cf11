#pragma once

#include <QString>

// An application on the pinned-application bar. Its path is its identity, compared exactly.
struct PinnedApp
{
    QString name;
    QString path;
    QString iconPath;
};
