/*
 * Builds the program's icons by pairing each listed side length with its resource picture and
 * handing the whole list to one FileIconEngine.
 */
#include "appicon.h"

#include "fileiconengine.h"

namespace {

QIcon iconInSizes(std::initializer_list<int> sides)
{
    QList<FileIconEngine::Picture> pictures;
    for (int side : sides)
        pictures.append({QStringLiteral(":/assets/icon-%1.png").arg(side), side});
    return QIcon(new FileIconEngine(pictures));
}

} // namespace

QIcon applicationIcon()
{
    return iconInSizes({16, 24, 32, 48, 64, 128, 256});
}

QIcon applicationWindowIcon()
{
    return iconInSizes({16, 24, 32, 48, 64});
}
