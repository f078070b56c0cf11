#pragma once

#include <QHash>
#include <QString>

// The toneless pinyin syllable (lower case, ü written v) of every GB 2312 level-1 and
// level-2 hanzi, keyed by the character's UTF-16 code unit. Built during static
// initialisation, before main, and never changed afterwards, so lookups from any thread need
// no lock. Every entry of a syllable shares that syllable's one static text.
extern const QHash<uint, QString> s_pinyinTable;

// Builds the complete table; s_pinyinTable is initialised from it.
QHash<uint, QString> buildPinyinTable();
