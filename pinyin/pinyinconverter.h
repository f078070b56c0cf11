#pragma once

#include <QString>

// Turns a display name into the two lower-case keys that pinyin search matches against: its
// full pinyin and its pinyin initials. Each hanzi of the built-in table becomes its syllable
// (or that syllable's first letter); every other character is lower-cased, the initials keep
// only letters, and characters outside the Basic Multilingual Plane are dropped from both.
//
// Stateless: the one object reads nothing but the text and the table, so it may be used from
// any thread.
class PinyinConverter
{
public:
    static PinyinConverter &instance();

    QString toPinyin(const QString &text) const;
    QString toInitials(const QString &text) const;

    PinyinConverter(const PinyinConverter &) = delete;
    PinyinConverter &operator=(const PinyinConverter &) = delete;

private:
    constexpr PinyinConverter() = default;
};
