#!/usr/bin/env python3
"""Generates pinyin/pinyintabledata.h, the rows of the built-in pinyin table.

Run once by hand from the source root; the output is committed and the build never runs this:

    python3 tools/gen-pinyin-table.py [Unihan_Readings.txt.bz2] > pinyin/pinyintabledata.h

Each GB 2312 level-1 and level-2 hanzi gets the first kMandarin reading of the Unihan
database, toneless and in lower case with ü written v, unless a fixed reading below says
otherwise. The result is checked against the known shape of the table (entry and syllable
counts, the most frequent syllables, ...) and nothing is written unless every check holds.
"""

import bz2
import collections
import sys
import unicodedata

DEFAULT_SOURCE = "/usr/share/unicode/Unihan_Readings.txt.bz2"

# Readings that must hold whatever Unihan lists first: characters with several readings,
# the spelling of the syllables with ü and of the one-letter syllables, both ends of the key
# range, and 吱, whose first Unihan reading is not the one search users type.
FIXED_READINGS = {
    "长": "zhang", "行": "xing", "重": "zhong", "乐": "le", "了": "le", "还": "hai",
    "的": "de", "地": "di", "得": "de", "和": "he", "会": "hui", "都": "dou", "着": "zhe",
    "调": "diao", "朝": "chao", "曾": "ceng", "率": "lv", "薄": "bao", "给": "gei",
    "色": "se", "血": "xue", "茄": "jia", "佛": "fu", "谁": "shui", "似": "shi", "仔": "zai",
    "卜": "bo", "泊": "po", "粘": "zhan", "厦": "sha", "咯": "ge", "嗲": "die", "嗯": "n",
    "柏": "bai", "省": "sheng", "宿": "su", "便": "bian", "差": "cha", "降": "jiang",
    "单": "dan",
    "女": "nv", "绿": "lv", "略": "lve", "虐": "nve", "啊": "a", "哦": "o", "额": "e",
    "哟": "yo", "么": "me", "这": "zhe",
    "一": "yi", "龠": "yue",
    "吱": "zi",
}

SYLLABLES = """
a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai can
cang cao ce cen ceng cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan
chuang chui chun chuo ci cong cou cu cuan cui cun cuo da dai dan dang dao de deng di dian
diao die ding diu dong dou du duan dui dun duo e ei en er fa fan fang fei fen feng fou fu ga
gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo ha hai han hang
hao he hei hen heng hong hou hu hua huai huan huang hui hun huo ji jia jian jiang jiao jie
jin jing jiong jiu ju juan jue jun ka kai kan kang kao ke ken keng kong kou ku kua kuai kuan
kuang kui kun kuo la lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu
long lou lu luan lun luo lv lve ma mai man mang mao me mei men meng mi mian miao mie min ming
miu mo mou mu n na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong
nou nu nuan nuo nv nve o ou pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou
pu qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun ran rang rao re ren reng ri
rong rou ru ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang shao she
shen sheng shi shou shu shua shuai shuan shuang shui shun shuo si song sou su suan sui sun
suo ta tai tan tang tao te teng ti tian tiao tie ting tong tou tu tuan tui tun tuo wa wai
wan wang wei wen weng wo wu xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun ya
yan yang yao ye yi yin ying yo yong you yu yuan yue yun za zai zan zang zao ze zei zen zeng
zha zhai zhan zhang zhao zhe zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun
zhuo zi zong zou zu zuan zui zun zuo
""".split()

EXPECTED_SYLLABLES_BY_LENGTH = {1: 4, 2: 78, 3: 170, 4: 120, 5: 25, 6: 3}
EXPECTED_ENTRIES_BY_LENGTH = {1: 39, 2: 1927, 3: 2650, 4: 1782, 5: 347, 6: 18}
EXPECTED_TOP_TEN = [("ji", 104), ("yi", 103), ("yu", 89), ("fu", 82), ("zhi", 78),
                    ("li", 76), ("xi", 71), ("qi", 69), ("jian", 68), ("shi", 66)]
EXPECTED_SINGLES = sorted("ei gei lia me miu n neng nin nou nuan ri sen seng zei zhua zhuai".split())
EXPECTED_ONE_LETTER = {"a": 4, "e": 31, "o": 3, "n": 1}
EXPECTED_WITH_V = {"lv": 20, "lve": 3, "nv": 4, "nve": 2}


def gb2312_hanzi():
    """Every character of GB 2312 rows 16 to 87, in code order."""
    chars = []
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                chars.append(bytes([lead, trail]).decode("gb2312"))
            except UnicodeDecodeError:
                pass  # the five unassigned codes at the end of row 55
    return chars


def first_readings(path):
    readings = {}
    with bz2.open(path, "rt", encoding="utf-8") as source:
        for line in source:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 3 and fields[1] == "kMandarin":
                readings[chr(int(fields[0][2:], 16))] = fields[2].split()[0]
    return readings


def toneless(reading):
    """Drops the tone mark and writes ü as v: "lǜ" becomes "lv"."""
    letters = []
    for ch in unicodedata.normalize("NFD", reading.lower()):
        if ch == "\u0308":
            letters[-1] = "v"
        elif not unicodedata.combining(ch):
            letters.append(ch)
    return "".join(letters)


def check(table):
    failures = []

    def expect(what, actual, expected):
        if actual != expected:
            failures.append(f"{what}: got {actual}, expected {expected}")

    counts = collections.Counter(table.values())
    expect("entries", len(table), 6763)
    expect("level-1 and level-2 entries",
           collections.Counter(ch.encode("gb2312")[0] < 0xD8 for ch in table),
           collections.Counter({True: 3755, False: 3008}))
    expect("first and last key", (min(table), max(table)), ("一", "龠"))
    expect("syllables outside the list", sorted(set(counts) - set(SYLLABLES)), [])
    expect("distinct syllables", len(counts), 400)
    expect("listed syllables", len(set(SYLLABLES)), 400)
    expect("syllables by length",
           dict(sorted(collections.Counter(len(s) for s in counts).items())),
           EXPECTED_SYLLABLES_BY_LENGTH)
    by_length = collections.Counter()
    for syllable, n in counts.items():
        by_length[len(syllable)] += n
    expect("entries by length", dict(sorted(by_length.items())), EXPECTED_ENTRIES_BY_LENGTH)
    expect("top ten", counts.most_common(10), EXPECTED_TOP_TEN)
    expect("syllables of one character", sorted(s for s, n in counts.items() if n == 1),
           EXPECTED_SINGLES)
    expect("one-letter syllables", {s: n for s, n in counts.items() if len(s) == 1},
           EXPECTED_ONE_LETTER)
    expect("syllables with v", {s: n for s, n in counts.items() if "v" in s}, EXPECTED_WITH_V)
    for ch, syllable in FIXED_READINGS.items():
        expect(f"reading of {ch}", table.get(ch), syllable)
    return failures


def cxx_source(table):
    syllables = sorted(set(table.values()))
    index = {s: i for i, s in enumerate(syllables)}
    out = [
        "// Generated by tools/gen-pinyin-table.py from the Unihan database; do not edit.",
        "#pragma once",
        "",
        "#include <QStringView>",
        "",
        "#include <cstdint>",
        "",
        "namespace PinyinTableData {",
        "",
        "// The distinct syllables in alphabetical order; the string literals are the one static",
        "// text of each syllable that every entry of the table shares.",
        f"inline constexpr QStringView syllables[{len(syllables)}] = {{",
    ]
    line = "   "
    for s in syllables:
        item = f' u"{s}",'
        if len(line) + len(item) > 100:
            out.append(line)
            line = "   "
        line += item
    out.append(line)
    out += [
        "};",
        "",
        "struct Entry",
        "{",
        "    char16_t key;",
        "    std::uint16_t syllable; // index into syllables",
        "};",
        "",
        "// One entry per GB 2312 level-1 and level-2 hanzi, in ascending key order.",
        f"inline constexpr Entry entries[{len(table)}] = {{",
    ]
    line = "   "
    for ch in sorted(table):
        item = f" {{0x{ord(ch):04X}, {index[table[ch]]}}},"
        if len(line) + len(item) > 100:
            out.append(line)
            line = "   "
        line += item
    out.append(line)
    out += ["};", "", "} // namespace PinyinTableData", ""]
    return "\n".join(out)


def main():
    readings = first_readings(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SOURCE)
    table = {}
    missing = []
    for ch in gb2312_hanzi():
        if ch in FIXED_READINGS:
            table[ch] = FIXED_READINGS[ch]
        elif ch in readings:
            table[ch] = toneless(readings[ch])
        else:
            missing.append(ch)
    failures = [f"no reading for U+{ord(ch):04X}" for ch in missing] + check(table)
    if failures:
        print("gen-pinyin-table: the table does not have its expected shape:", file=sys.stderr)
        for failure in failures:
            print("  " + failure, file=sys.stderr)
        return 1
    sys.stdout.write(cxx_source(table))
    return 0


if __name__ == "__main__":
    sys.exit(main())
