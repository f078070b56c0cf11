/*
 * Checks the generated s_pinyinTable, which maps a code point to one syllable, against facts kept
 * here apart from its generator. statistics pins the size, the key range and how entries spread
 * over syllables, using the helpers in the anonymous namespace. The other slots check how values
 * are spelt and stored, which reading chosen characters get, that the key set equals the hanzi a
 * GB2312 decoder yields, and keys the table must not hold.
 */
#include "pinyintable.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

#include <algorithm>

namespace {

// Every syllable the table may hold, written independently of the generator.
const QStringList kSyllables = QStringLiteral(
    "a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai can "
    "cang cao ce cen ceng cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan "
    "chuang chui chun chuo ci cong cou cu cuan cui cun cuo da dai dan dang dao de deng di dian "
    "diao die ding diu dong dou du duan dui dun duo e ei en er fa fan fang fei fen feng fou fu ga "
    "gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo ha hai han hang "
    "hao he hei hen heng hong hou hu hua huai huan huang hui hun huo ji jia jian jiang jiao jie "
    "jin jing jiong jiu ju juan jue jun ka kai kan kang kao ke ken keng kong kou ku kua kuai kuan "
    "kuang kui kun kuo la lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu "
    "long lou lu luan lun luo lv lve ma mai man mang mao me mei men meng mi mian miao mie min ming "
    "miu mo mou mu n na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong "
    "nou nu nuan nuo nv nve o ou pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou "
    "pu qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun ran rang rao re ren reng ri "
    "rong rou ru ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang shao she "
    "shen sheng shi shou shu shua shuai shuan shuang shui shun shuo si song sou su suan sui sun "
    "suo ta tai tan tang tao te teng ti tian tiao tie ting tong tou tu tuan tui tun tuo wa wai "
    "wan wang wei wen weng wo wu xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun ya "
    "yan yang yao ye yi yin ying yo yong you yu yuan yue yun za zai zan zang zao ze zei zen zeng "
    "zha zhai zhan zhang zhao zhe zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun "
    "zhuo zi zong zou zu zuan zui zun zuo").split(QLatin1Char(' '));

// Counts the entries of each syllable; being a QMap, the result orders syllables alphabetically,
// which the key comparisons in statistics rely on.
QMap<QString, int> entriesPerSyllable()
{
    QMap<QString, int> counts;
    for (const QString &syllable : s_pinyinTable)
        ++counts[syllable];
    return counts;
}

// Groups the counts by syllable length: unweighted, each syllable adds 1; weighted, it adds its
// number of entries, so a three-letter syllable with 5 entries adds 1 or 5 to key 3.
QMap<int, int> byLength(const QMap<QString, int> &counts, bool weighted)
{
    QMap<int, int> result;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        result[it.key().size()] += weighted ? it.value() : 1;
    return result;
}

// keep is called with each syllable and its count, and only the pairs it accepts are copied; the
// auto parameter makes this a template taking any such lambda.
QMap<QString, int> filtered(const QMap<QString, int> &counts, auto keep)
{
    QMap<QString, int> result;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (keep(it.key(), it.value()))
            result.insert(it.key(), it.value());
    }
    return result;
}

} // namespace

class TestPinyinTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statistics();
    void valuesAreListedSyllablesSharingOneText();
    void bindingReadings_data();
    void bindingReadings();
    void keySetIsExactlyGb2312Hanzi();
    void lookupsThatMiss_data();
    void lookupsThatMiss();
};

void TestPinyinTable::statistics()
{
    QCOMPARE(s_pinyinTable.size(), 6763);
    const QList<uint> keys = s_pinyinTable.keys();
    QCOMPARE(*std::min_element(keys.cbegin(), keys.cend()), 0x4E00u);
    QCOMPARE(*std::max_element(keys.cbegin(), keys.cend()), 0x9FA0u);

    const QMap<QString, int> counts = entriesPerSyllable();
    QStringList held = counts.keys();
    // The syllables in use must be exactly the listed ones, none missing and none extra;
    // kSyllables is in alphabetical order, as QMap keys are, so the lists match only then.
    QCOMPARE(held, kSyllables);

    // 4+78+170+120+25+3 gives 400 distinct syllables, and the weighted figures,
    // 39+1927+2650+1782+347+18, add up to the 6763 entries checked above.
    const QMap<int, int> syllablesByLength{{1, 4}, {2, 78}, {3, 170}, {4, 120}, {5, 25}, {6, 3}};
    QCOMPARE(byLength(counts, false), syllablesByLength);
    const QMap<int, int> entriesByLength{{1, 39}, {2, 1927}, {3, 2650}, {4, 1782}, {5, 347}, {6, 18}};
    QCOMPARE(byLength(counts, true), entriesByLength);

    // Counts are negated so that the ascending sort puts the largest first, with ties ordered by
    // syllable.
    QList<std::pair<int, QString>> ranked;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ranked.append({-it.value(), it.key()});
    std::sort(ranked.begin(), ranked.end());
    QStringList topTen;
    for (const auto &[negatedCount, syllable] : ranked.first(10))
        topTen.append(QStringLiteral("%1 %2").arg(syllable).arg(-negatedCount));
    QCOMPARE(topTen, QStringLiteral("ji 104,yi 103,yu 89,fu 82,zhi 78,li 76,xi 71,qi 69,jian 68,shi 66")
                         .split(QLatin1Char(',')));
    // The eleventh must not tie with the tenth, or the top ten would be ambiguous.
    QVERIFY(ranked.at(10).first > -66);

    const QStringList longest{"chuang", "shuang", "zhuang"};
    QCOMPARE(filtered(counts, [](const QString &s, int) { return s.size() == 6; }).keys(), longest);
    const QStringList singles = QStringLiteral(
        "ei gei lia me miu n neng nin nou nuan ri sen seng zei zhua zhuai").split(QLatin1Char(' '));
    // These syllables each have exactly one character in the table.
    QCOMPARE(filtered(counts, [](const QString &, int n) { return n == 1; }).keys(), singles);
    const QMap<QString, int> oneLetter{{"a", 4}, {"e", 31}, {"n", 1}, {"o", 3}};
    // The four one-letter syllables hold 4+31+1+3 = 39 entries, matching the length-1 figure of
    // the weighted count.
    QCOMPARE(filtered(counts, [](const QString &s, int) { return s.size() == 1; }), oneLetter);
    const QMap<QString, int> withV{{"lv", 20}, {"lve", 3}, {"nv", 4}, {"nve", 2}};
    QCOMPARE(filtered(counts, [](const QString &s, int) { return s.contains(QLatin1Char('v')); }),
             withV);
}

void TestPinyinTable::valuesAreListedSyllablesSharingOneText()
{
    static const QRegularExpression plainLowerCase(QStringLiteral("^[a-z]+$"));
    // A set gives a quick membership test for each of the 6763 values.
    const QSet<QString> listed(kSyllables.cbegin(), kSyllables.cend());
    QHash<QString, const QChar *> textOf;
    for (auto it = s_pinyinTable.cbegin(); it != s_pinyinTable.cend(); ++it) {
        const QString &syllable = it.value();
        QVERIFY2(plainLowerCase.match(syllable).hasMatch(), qPrintable(syllable));
        QVERIFY2(listed.contains(syllable), qPrintable(syllable));
        // Entries of one syllable refer to one text instead of holding copies.
        const QChar *text = textOf.value(syllable, syllable.constData());
        // The first entry of a syllable finds nothing stored, so value() returns its own buffer
        // and this comparison passes; from then on every entry of that syllable must point at the
        // recorded buffer.
        QCOMPARE(syllable.constData(), text);
        textOf.insert(syllable, text);
    }
}

void TestPinyinTable::bindingReadings_data()
{
    QTest::addColumn<uint>("key");
    QTest::addColumn<QString>("syllable");

    const QList<std::pair<uint, const char *>> rows{
        // Characters with several readings: the table gives the first here.
        {0x957F, "zhang"}, {0x884C, "xing"}, {0x91CD, "zhong"}, {0x4E50, "le"}, {0x4E86, "le"},
        {0x8FD8, "hai"}, {0x7684, "de"}, {0x5730, "di"}, {0x5F97, "de"}, {0x548C, "he"},
        {0x4F1A, "hui"}, {0x90FD, "dou"}, {0x7740, "zhe"}, {0x8C03, "diao"}, {0x671D, "chao"},
        {0x66FE, "ceng"}, {0x7387, "lv"}, {0x8584, "bao"}, {0x7ED9, "gei"}, {0x8272, "se"},
        {0x8840, "xue"}, {0x8304, "jia"}, {0x4F5B, "fu"}, {0x8C01, "shui"}, {0x4F3C, "shi"},
        {0x4ED4, "zai"}, {0x535C, "bo"}, {0x6CCA, "po"}, {0x7C98, "zhan"}, {0x53A6, "sha"},
        {0x54AF, "ge"}, {0x55F2, "die"}, {0x55EF, "n"}, {0x67CF, "bai"}, {0x7701, "sheng"},
        {0x5BBF, "su"}, {0x4FBF, "bian"}, {0x5DEE, "cha"}, {0x964D, "jiang"}, {0x5355, "dan"},
        // How syllables are spelt: ü as v, one-letter syllables.
        {0x5973, "nv"}, {0x7EFF, "lv"}, {0x7565, "lve"}, {0x8650, "nve"}, {0x554A, "a"},
        {0x54E6, "o"}, {0x989D, "e"}, {0x54DF, "yo"}, {0x4E48, "me"}, {0x8FD9, "zhe"},
        // Both ends of the key range.
        {0x4E00, "yi"}, {0x9FA0, "yue"},
    };
    for (const auto &[key, syllable] : rows) {
        // Row names pair the character with its syllable; every key here is below 0x10000, so a
        // single char16_t holds it.
        const QString name = QString(QChar(char16_t(key))) + QLatin1Char(' ') + QLatin1String(syllable);
        QTest::newRow(qPrintable(name)) << key << QString::fromLatin1(syllable);
    }
}

void TestPinyinTable::bindingReadings()
{
    QFETCH(uint, key);
    QFETCH(QString, syllable);
    // value() gives an empty QString for a missing key, so a key absent from the table fails here
    // as well.
    QCOMPARE(s_pinyinTable.value(key), syllable);
}

void TestPinyinTable::keySetIsExactlyGb2312Hanzi()
{
    QStringDecoder gb2312("GB2312");
    QVERIFY(gb2312.isValid());

    QSet<uint> decoded;
    int unassigned = 0;
    // Lead bytes 0xB0 to 0xF7 and trail bytes 0xA1 to 0xFE span 72 × 94 = 6768 codes; less the 5
    // unassigned ones, that leaves the 6763 hanzi.
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char code[] = {char(lead), char(trail)};
            // Each pair is a whole character, so no partial input is carried over into the next
            // decode call.
            const QString text = gb2312.decode(QByteArrayView(code, 2));
            QCOMPARE(text.size(), 1);
            // The last five codes of row 55 are unassigned; a decoder maps them to the
            // replacement character or to private-use code points.
            const QChar ch = text.front();
            if (ch == QChar::ReplacementCharacter || ch.category() == QChar::Other_PrivateUse)
                ++unassigned;
            else
                decoded.insert(ch.unicode());
        }
    }
    QCOMPARE(unassigned, 5);
    QCOMPARE(decoded.size(), 6763);

    const QList<uint> keys = s_pinyinTable.keys();
    const QSet<uint> keySet(keys.cbegin(), keys.cend());
    // Subtracting in both directions, each time from a copy, reports the extra keys and the
    // missing hanzi as separate non-empty sets.
    QCOMPARE(QSet<uint>(keySet).subtract(decoded), QSet<uint>());
    QCOMPARE(QSet<uint>(decoded).subtract(keySet), QSet<uint>());
}

void TestPinyinTable::lookupsThatMiss_data()
{
    QTest::addColumn<uint>("key");

    // Each key must be absent: neighbours of the key range, traditional forms, kana, ASCII,
    // full-width and ideographic punctuation, both ends of each surrogate block, and a code point
    // beyond 16 bits.
    QTest::newRow("U+4E02, before GB 2312's first hanzi") << 0x4E02u;
    QTest::newRow("U+9FA1, after the last") << 0x9FA1u;
    QTest::newRow("traditional form of zhang") << 0x9577u;
    QTest::newRow("traditional form of le") << 0x6A02u;
    QTest::newRow("hiragana a") << 0x3042u;
    QTest::newRow("katakana a") << 0x30A2u;
    QTest::newRow("Latin A") << uint('A');
    QTest::newRow("Latin z") << uint('z');
    QTest::newRow("digit 0") << uint('0');
    QTest::newRow("full-width digit 1") << 0xFF11u;
    QTest::newRow("full-width parenthesis") << 0xFF08u;
    QTest::newRow("ideographic full stop") << 0x3002u;
    QTest::newRow("ideographic zero") << 0x3007u;
    QTest::newRow("high surrogate first") << 0xD800u;
    QTest::newRow("high surrogate last") << 0xDBFFu;
    QTest::newRow("low surrogate first") << 0xDC00u;
    QTest::newRow("low surrogate last") << 0xDFFFu;
    QTest::newRow("code point of an Extension B hanzi") << 0x20000u;
}

void TestPinyinTable::lookupsThatMiss()
{
    QFETCH(uint, key);
    QVERIFY(!s_pinyinTable.contains(key));
}

QTEST_APPLESS_MAIN(TestPinyinTable)
#include "test_pinyintable.moc"
