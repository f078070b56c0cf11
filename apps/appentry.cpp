/*
 * Copies the entry's texts and derives both pinyin forms of its name through the shared converter
 * instance.
 */
#include "appentry.h"

#include "pinyinconverter.h"

AppEntry::AppEntry(const QString &name, const QString &path, const QString &description, const QString &iconPath)
    : name(name)
    , path(path)
    , description(description)
    , iconPath(iconPath)
    , pinyinFull(PinyinConverter::instance().toPinyin(name))
    , pinyinInitials(PinyinConverter::instance().toInitials(name))
{
}
