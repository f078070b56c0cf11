#include "pinyintable.h"

#include "pinyintabledata.h"

#include <iterator>

QHash<uint, QString> buildPinyinTable()
{
    QHash<uint, QString> table;
    // All room up front, so no insertion rehashes.
    table.reserve(std::size(PinyinTableData::entries));
    for (const PinyinTableData::Entry &entry : PinyinTableData::entries) {
        const QStringView syllable = PinyinTableData::syllables[entry.syllable];
        // fromRawData refers to the syllable's static literal instead of copying it, so the
        // table allocates no text of its own.
        table.insert(entry.key, QString::fromRawData(syllable.data(), syllable.size()));
    }
    return table;
}

const QHash<uint, QString> s_pinyinTable = buildPinyinTable();
