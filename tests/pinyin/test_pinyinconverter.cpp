/*
 * Checks, row by row, what the one shared PinyinConverter makes of a name: its full pinyin and its
 * initials. Hanzi found in the table become their syllable in the pinyin and its first letter in
 * the initials. Other BMP characters pass into the pinyin lowercased, while the initials keep only
 * the letters among them. Characters outside the BMP and unpaired surrogates vanish from both. The
 * rows carry these rules, and conversions only compares the two outputs.
 */
#include "pinyinconverter.h"

#include <QTest>

class TestPinyinConverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversions_data();
    void conversions();
};

void TestPinyinConverter::conversions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pinyin");
    QTest::addColumn<QString>("initials");

    // Each syllable is appended with no separator, and the initials take its first letter, so 计算器
    // gives ji+suan+qi and j+s+q.
    QTest::newRow("calculator") << QStringLiteral(u"计算器") << "jisuanqi" << "jsq";
    QTest::newRow("task manager") << QStringLiteral(u"任务管理器") << "renwuguanliqi" << "rwglq";
    QTest::newRow("file explorer") << QStringLiteral(u"文件资源管理器") << "wenjianziyuanguanliqi"
                                   << "wjzyglq";
    QTest::newRow("music player") << QStringLiteral(u"音乐播放器") << "yinlebofangqi" << "ylbfq";
    // A hanzi with several readings keeps the table's one whatever stands beside it.
    QTest::newRow("bank") << QStringLiteral(u"银行") << "yinxing" << "yx";
    QTest::newRow("bank president") << QStringLiteral(u"行长") << "xingzhang" << "xz";
    QTest::newRow("chongqing") << QStringLiteral(u"重庆") << "zhongqing" << "zq";
    // ü is spelt v, so 绿色 gives lv+se and the initials l and s.
    QTest::newRow("u-umlaut") << QStringLiteral(u"绿色") << "lvse" << "ls";
    QTest::newRow("one-letter syllable") << QStringLiteral(u"嗯") << "n" << "n";
    // Outgrows the full pinyin's reserved four units per unit.
    QTest::newRow("six letters per hanzi") << QStringLiteral(u"双创") << "shuangchuang" << "sc";
    // Latin letters are lowercased and kept whole in both outputs; the digit stays in the pinyin
    // but is left out of the initials.
    QTest::newRow("letters, digit, hanzi") << QStringLiteral(u"MP3音乐") << "mp3yinle" << "mpyl";
    // The hyphen and the blank stay in the pinyin and, like the digit, are left out of the
    // initials, which keep every letter of "view".
    QTest::newRow("digit, hyphen, blank") << QStringLiteral(u"3D-View 文件管理器")
                                          << QStringLiteral(u"3d-view wenjianguanliqi")
                                          << "dviewwjglq";
    QTest::newRow("Latin words keep all letters") << "Media Player" << "media player"
                                                  << "mediaplayer";
    QTest::newRow("digits dropped from initials") << "Studio 64" << "studio 64" << "studio";
    // Punctuation outside the table, here the middle dot, passes into the pinyin unchanged and
    // leaves nothing in the initials.
    QTest::newRow("middle dot") << QStringLiteral(u"中国·北京") << QStringLiteral(u"zhongguo·beijing")
                                << "zgbj";
    QTest::newRow("full-width parentheses") << QStringLiteral(u"（测试）") << QStringLiteral(u"（ceshi）")
                                            << "cs";
    // A hanzi missing from the table is still a letter, so it is copied as it stands into both
    // outputs.
    QTest::newRow("traditional hanzi outside the table") << QStringLiteral(u"音樂")
                                                         << QStringLiteral(u"yin樂")
                                                         << QStringLiteral(u"y樂");
    // 〇 is kept in the pinyin but not in the initials, because it is not a letter.
    QTest::newRow("ideographic zero is no letter") << QStringLiteral(u"〇一") << QStringLiteral(u"〇yi")
                                                   << "y";
    QTest::newRow("kana pass through") << QStringLiteral(u"カメラ") << QStringLiteral(u"カメラ")
                                       << QStringLiteral(u"カメラ");
    // Lowercasing is not limited to ASCII; the blank goes from the initials, while Ω, being a
    // letter, stays there as ω.
    QTest::newRow("non-ASCII capitals") << QStringLiteral(u"Éditeur Ω") << QStringLiteral(u"éditeur ω")
                                        << QStringLiteral(u"éditeurω");
    // Characters outside the BMP are dropped entirely, emoji and Extension B hanzi alike, so a
    // name made only of them yields two empty strings.
    QTest::newRow("emoji between letters") << QStringLiteral(u"A😀B") << "ab" << "ab";
    QTest::newRow("Extension B hanzi") << QStringLiteral(u"𠀀记事本") << "jishiben" << "jsb";
    QTest::newRow("only characters outside the BMP") << QStringLiteral(u"😀𠀀") << "" << "";
    // A lone surrogate of either kind is dropped as well, and its neighbours are kept.
    QTest::newRow("unpaired high surrogate") << QLatin1Char('a') + QChar(0xD83D) + QLatin1Char('b') << "ab" << "ab";
    QTest::newRow("unpaired low surrogate") << QChar(0xDE00) + QStringLiteral(u"一") << "yi" << "y";
    QTest::newRow("empty") << QString() << "" << "";
}

void TestPinyinConverter::conversions()
{
    QFETCH(QString, name);
    QFETCH(QString, pinyin);
    QFETCH(QString, initials);

    // instance() hands out one converter that every row shares; it is used here only through const
    // methods.
    const PinyinConverter &converter = PinyinConverter::instance();
    QCOMPARE(converter.toPinyin(name), pinyin);
    QCOMPARE(converter.toInitials(name), initials);
}

QTEST_APPLESS_MAIN(TestPinyinConverter)
#include "test_pinyinconverter.moc"
