// Budgets: the table builds in under 2 ms; 10,000 application names convert to full pinyin and
// initials in under 10 ms on one core.
#include "pinyinconverter.h"
#include "pinyintable.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// 10,000 names that look like a Start Menu: Chinese words, Latin words and version numbers
// mixed, 4 to 20 code units long. Fixed seed, so every run converts the same names.
QStringList applicationNames()
{
    const QStringList chinese{
        u"微信"_qs, u"腾讯"_qs, u"会议"_qs, u"浏览器"_qs, u"音乐"_qs, u"播放器"_qs, u"管理器"_qs,
        u"设置"_qs, u"文件"_qs, u"编辑器"_qs, u"网易云"_qs, u"游戏"_qs, u"助手"_qs,
        u"输入法"_qs, u"视频"_qs, u"下载"_qs, u"云盘"_qs, u"截图"_qs, u"工具"_qs,
        u"计算器"_qs, u"记事本"_qs, u"画图"_qs, u"控制面板"_qs, u"卸载"_qs, u"安全中心"_qs,
        u"办公"_qs, u"表格"_qs, u"演示"_qs, u"钉钉"_qs, u"百度"_qs, u"阅读"_qs, u"翻译"_qs,
        u"银行"_qs, u"重庆"_qs, u"长城"_qs, u"绿色版"_qs, u"专业版"_qs, u"客户端"_qs,
    };
    const QStringList latin{
        u"Office"_qs, u"Studio"_qs, u"Player"_qs, u"Pro"_qs, u"Chrome"_qs, u"Code"_qs,
        u"Git"_qs, u"VPN"_qs, u"Steam"_qs, u"QQ"_qs, u"WPS"_qs, u"Edge"_qs, u"Python"_qs,
        u"Setup"_qs, u"Help"_qs, u"3D"_qs, u"2024"_qs, u"x64"_qs, u"Beta"_qs, u"Media"_qs,
    };

    std::mt19937 random(20240601);
    auto pick = [&random](const QStringList &words) {
        return words.at(std::uniform_int_distribution<qsizetype>(0, words.size() - 1)(random));
    };
    // It draws from 0 to 99, so chance(60) is true for 60 of the 100 values.
    auto chance = [&random](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };

    QStringList names;
    names.reserve(10000);
    while (names.size() < 10000) {
        // Each name gets a target length of 4 to 20 code units, both ends included, and words are
        // appended until the name reaches it.
        const qsizetype length = std::uniform_int_distribution<qsizetype>(4, 20)(random);
        QString name;
        while (name.size() < length) {
            // Testing isEmpty first keeps a name from starting with a space; after that, a space
            // goes between words in one draw of five.
            if (!name.isEmpty() && chance(20))
                name += QLatin1Char(' ');
            name += chance(60) ? pick(chinese) : pick(latin);
        }
        // left() can cut a word or leave a space at the end: a length of 3 with "微信", a space,
        // then "Office" gives "微信 ".
        names.append(name.left(length));
    }
    return names;
}

void tableBuild(benchmark::State &state)
{
    for (auto _ : state) {
        // A fresh table is built and dropped on each iteration, so every build is timed.
        QHash<uint, QString> table = buildPinyinTable();
        benchmark::DoNotOptimize(table);
    }
}

void convertNames(benchmark::State &state)
{
    const QStringList names = applicationNames();
    const PinyinConverter &converter = PinyinConverter::instance();
    for (auto _ : state) {
        for (const QString &name : names) {
            QString pinyin = converter.toPinyin(name);
            QString initials = converter.toInitials(name);
            benchmark::DoNotOptimize(pinyin);
            benchmark::DoNotOptimize(initials);
        }
    }
    // Each name counts once, although it goes through both toPinyin and toInitials, so the rate is
    // names per second.
    state.SetItemsProcessed(state.iterations() * names.size());
}

} // namespace

BENCHMARK(tableBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(convertNames)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
