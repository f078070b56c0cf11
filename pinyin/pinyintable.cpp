#include "pinyintable.h"

QHash<uint, QString> buildPinyinTable()
{
    return {};
}

const QHash<uint, QString> s_pinyinTable = buildPinyinTable();
