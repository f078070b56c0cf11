#include "pinyinconverter.h"

#include "pinyintable.h"

PinyinConverter &PinyinConverter::instance()
{
    // Constant-initialised: the one converter needs no construction or destruction at run time.
    static constinit PinyinConverter converter;
    return converter;
}

QString PinyinConverter::toPinyin(const QString &text) const
{
    QString result;
    result.reserve(text.size() * 4);
    for (const QChar unit : text) {
        if (unit.isSurrogate())
            continue;
        const auto syllable = s_pinyinTable.constFind(unit.unicode());
        if (syllable != s_pinyinTable.constEnd())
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
        const auto syllable = s_pinyinTable.constFind(unit.unicode());
        if (syllable != s_pinyinTable.constEnd())
            result += syllable->front();
        else if (unit.isLetter())
            result += unit.toLower();
    }
    return result;
}
