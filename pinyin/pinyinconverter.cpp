#include "pinyinconverter.h"

#include "pinyintable.h"

namespace {

// The table holds hanzi of the CJK Unified Ideographs block only: a character outside it is
// known to miss without a lookup, and most names hold no hanzi at all.
bool mayBeHanzi(QChar unit)
{
    return unit.unicode() >= 0x4E00 && unit.unicode() <= 0x9FFF;
}

// The syllable of a character, or null when the table has none.
const QString *syllableOf(QChar unit)
{
    if (!mayBeHanzi(unit))
        return nullptr;
    const auto syllable = s_pinyinTable.constFind(unit.unicode());
    return syllable == s_pinyinTable.constEnd() ? nullptr : &*syllable;
}

} // namespace

PinyinConverter &PinyinConverter::instance()
{
    // Constant-initialised: the one converter needs no construction or destruction at run time.
    static constinit PinyinConverter converter;
    return converter;
}

QString PinyinConverter::toPinyin(const QString &text) const
{
    QString result;
    result.reserve(text.size());
    for (const QChar unit : text) {
        if (unit.isSurrogate())
            continue;
        if (const QString *syllable = syllableOf(unit))
            result += *syllable;
        else
            result += unit.toLower();
    }
    return result;
}

QString PinyinConverter::toInitials(const QString &text) const
{
    QString result;
    result.reserve(text.size());
    for (const QChar unit : text) {
        if (unit.isSurrogate())
            continue;
        if (const QString *syllable = syllableOf(unit))
            result += syllable->front();
        else if (unit.isLetter())
            result += unit.toLower();
    }
    return result;
}
