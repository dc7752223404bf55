// Every value of every mode, header and field format, both directions, plain and JSON: the CLI's
// result lines are what a fresh window's conversion of the same text shows. The SA-1 and Super FX
// boards, which the window lacks, show the core's mapping in the window's text formats; a sample
// of values in every map also lists its aliases.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/converter.h"
#include "core/aliases.h"
#include "core/cartridge_maps.h"
#include "core/conversion.h"
#include "tests/cli/expected_results.h"
#include "tests/cli/memory_streams.h"
#include "tests/common/test_threads.h"

// Sanitizer builds check a sample: every ZARVO_EVERY_VALUE_STRIDE-th value.
#ifndef ZARVO_EVERY_VALUE_STRIDE
#define ZARVO_EVERY_VALUE_STRIDE 1
#endif

namespace zarvo::cli {
namespace {

constexpr std::uint32_t kValues = 1u << 24;
constexpr std::uint32_t kStride = ZARVO_EVERY_VALUE_STRIDE;
constexpr std::uint32_t kAliasStride = 13;  // of the values above, those whose aliases are listed
constexpr std::uint32_t kChunk = 1u << 16;  // values converted and compared at a time

struct Combination {
    MapOptions map;
    bool format;
    bool fromPc;
    bool aliases = false;
};

// Each map is a test of its own, with and without the copier header: the window's seven modes, and
// beside them the SA-1 at reset and with other registers, and the Super FX.
struct NamedMap {
    const char* name;
    MapOptions map;  // without the header
};

const NamedMap kEveryMap[] = {
    {"loRom00", {LoRom00, false, {}}},
    {"loRom80", {LoRom80, false, {}}},
    {"hiRom", {HiRom, false, {}}},
    {"exLoRom", {ExLoRom, false, {}}},
    {"exHiRom", {ExHiRom, false, {}}},
    {"zsnesRam", {ZsnesRam, false, {}}},
    {"zsnesVram", {ZsnesVram, false, {}}},
    {"sa1", {Sa1, false, {}}},
    {"sa1OtherBanks", {Sa1, false, {{0x84, 0x85, 0x06, 0x87}, 0x03}}},
    {"superFx", {SuperFx, false, {}}},
};
static_assert(std::size(kEveryMap) == kMapTypeCount + 1, "every map, and the SA-1 with other bank registers");

void PrintTo(const NamedMap& map, std::ostream* out) { *out << map.name; }

std::vector<Combination> everyCombination(MapOptions map) {
    std::vector<Combination> all;
    for (bool header : {false, true}) {
        map.copierHeader = header;
        for (bool format : {false, true})
            for (bool fromPc : {false, true}) all.push_back({map, format, fromPc});
    }
    return all;
}

std::vector<Combination> aliasCombinations(MapOptions map) {
    std::vector<Combination> all;
    for (bool header : {false, true}) {
        map.copierHeader = header;
        for (bool fromPc : {false, true}) all.push_back({map, false, fromPc, true});
    }
    return all;
}

std::string describe(const Combination& c, bool json) {
    return "map " + std::to_string(static_cast<int>(c.map.map)) + (c.map.copierHeader ? " --header" : "") +
           (c.format ? " --format" : "") + (c.fromPc ? " --pc" : "") + (c.aliases ? " --aliases" : "") +
           (json ? " --json" : "");
}

ConversionResult expectedResult(const Combination& c, const char* text) {
    return expected::windowResult(c.map, c.format, c.fromPc, text);
}

// The aliases as the core lists them, a fourth field or the JSON key.
std::string expectedAliases(const AliasMap& map, const Combination& c, const char* text, bool json) {
    return json ? ",\"aliases\":[" + expected::aliasTexts(map, c.fromPc, text, ",", true) + "]"
                : "\t" + expected::aliasTexts(map, c.fromPc, text, " ", false);
}

// The text typed for a value: six digits, or every other value in the lower-case bank form.
std::size_t typedText(char* out, std::uint32_t v) {
    return static_cast<std::size_t>(v & 1 ? std::snprintf(out, 16, "$%02x:%04x", v >> 16, v & 0xFFFF)
                                          : std::snprintf(out, 16, "%06X", v));
}

// A panel on one line, its "\r\n" replaced.
template <std::size_t N>
char* putPanel(char* p, const char* panel, const char (&lineBreak)[N]) {
    const char* br = std::strchr(panel, '\r');  // the "\r\n" between label and value
    std::memcpy(p, panel, static_cast<std::size_t>(br - panel));
    p += br - panel;
    std::memcpy(p, lineBreak, N - 1);
    p += N - 1;
    const std::size_t rest = std::strlen(br + 2);
    std::memcpy(p, br + 2, rest);
    return p + rest;
}

template <std::size_t N>
char* put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

char* put(char* p, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

// The line the window's conversion gives, built from its ConversionResult.
char* putExpectedPlain(char* p, const ConversionResult& r, const std::string& aliases) {
    p = put(p, r.oppositeFieldText);
    *p++ = '\t';
    p = putPanel(p, r.snesPanelText, " ");
    *p++ = '\t';
    p = putPanel(p, r.pcPanelText, " ");
    p = put(p, aliases.c_str());
    *p++ = '\n';
    return p;
}

char* putExpectedJson(char* p, const char* text, const ConversionResult& r, const std::string& aliases) {
    p = put(p, "{\"input\":\"");
    p = put(p, text);
    p = put(p, r.direction == Direction::SnesToPc ? "\",\"direction\":\"snes-to-pc\",\"field\":\""
                                                  : "\",\"direction\":\"pc-to-snes\",\"field\":\"");
    p = put(p, r.oppositeFieldText);
    p = put(p, "\",\"snesPanel\":\"");
    p = putPanel(p, r.snesPanelText, "\\r\\n");
    p = put(p, "\",\"pcPanel\":\"");
    p = putPanel(p, r.pcPanelText, "\\r\\n");
    p = put(p, "\",\"arrow\":\"");
    p = put(p, r.arrowText);
    p = put(p, "\"");
    p = put(p, aliases.c_str());
    return put(p, "}\n");
}

// The first line where two outputs differ, both versions.
std::string firstDifference(std::string_view got, std::string_view expected) {
    const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    const std::size_t at = static_cast<std::size_t>(g - got.begin());
    const std::size_t start = at == 0 ? std::string_view::npos : got.rfind('\n', at - 1);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    return "got      " + std::string(got.substr(from, got.find('\n', from) - from)) + "\nexpected " +
           std::string(expected.substr(from, expected.find('\n', from) - from));
}

constexpr std::size_t kLongestLine = 256;
constexpr std::size_t kLongestAliasLine = 256 + kMaxAliases * 11;

// One thread's buffers, kept from chunk to chunk.
class Checker {
public:
    Checker() : out_(sink_) {
        input_.reserve(16 * kChunk);
        plain_.resize(kLongestLine * kChunk + kLongestAliasLine * (kChunk / kAliasStride + 1));
        json_.resize(plain_.size());
        sink_.written.reserve(kLongestLine * kChunk);
    }

    // One chunk of values under every combination; false when it found a difference.
    bool check(const std::vector<Combination>& combinations, std::uint32_t first, std::uint32_t stride,
               std::vector<std::string>& failures) {
        input_.clear();
        texts_.clear();
        for (std::uint32_t v = first; v < first + kChunk && v < kValues; v += stride) {
            char text[16];
            const std::size_t n = typedText(text, v);
            texts_.push_back(input_.size());
            input_.append(text, n) += '\n';
        }
        for (const Combination& c : combinations)
            if (!check(c, failures)) return false;
        return true;
    }

private:
    bool check(const Combination& c, std::vector<std::string>& failures) {
        ConverterSettings settings;
        settings.options.mapType = c.map.map;
        settings.sa1 = c.map.sa1;
        settings.options.copierHeader = c.map.copierHeader;
        settings.options.formatResults = c.format;
        settings.options.pcOnLeft = false;
        settings.fromPc = c.fromPc;
        settings.aliases = c.aliases;
        const AliasMap aliasMap = makeAliasMap(c.map);
        char* plain = plain_.data();
        char* json = json_.data();
        for (std::size_t at : texts_) {
            char text[16];
            const std::size_t n = input_.find('\n', at) - at;
            std::memcpy(text, input_.data() + at, n);
            text[n] = '\0';
            const ConversionResult result = expectedResult(c, text);
            plain = putExpectedPlain(plain, result, c.aliases ? expectedAliases(aliasMap, c, text, false) : "");
            json = putExpectedJson(json, text, result, c.aliases ? expectedAliases(aliasMap, c, text, true) : "");
        }
        const std::string_view expectedPlain(plain_.data(), static_cast<std::size_t>(plain - plain_.data()));
        const std::string_view expectedJson(json_.data(), static_cast<std::size_t>(json - json_.data()));
        return compare(settings, expectedPlain, c, failures) &&
               compare((settings.json = true, settings), expectedJson, c, failures);
    }

    bool compare(const ConverterSettings& settings, std::string_view expected, const Combination& c,
                 std::vector<std::string>& failures) {
        sink_.written.clear();
        Converter converter(out_, settings);
        fakes::StringSource source(input_);
        const int readResult = convertLines(converter, source);
        out_.flush();
        if (readResult == 0 && sink_.written == expected) return true;
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        failures.push_back(describe(c, settings.json) + ":\n" + firstDifference(sink_.written, expected));
        return false;
    }

    std::string input_;
    std::vector<std::size_t> texts_;
    std::string plain_, json_;
    fakes::StringSink sink_;
    Output out_;
};

void checkEveryChunk(const std::vector<Combination>& combinations, std::uint32_t stride) {
    const std::uint32_t chunks = kValues / kChunk;
    std::atomic<std::uint32_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::string> failures;

    std::vector<std::thread> threads;
    for (unsigned t = 0, n = testing_threads::testThreads(); t < n; ++t)
        threads.emplace_back([&] {
            Checker checker;
            for (std::uint32_t i; !stop && (i = next++) < chunks;)
                if (!checker.check(combinations, i * kChunk, stride, failures)) stop = true;
        });
    for (std::thread& t : threads) t.join();

    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

class cliEveryValue : public testing::TestWithParam<NamedMap> {};

TEST_P(cliEveryValue, resultLinesAreTheWindowsConversionForEveryValueHeaderFormatAndDirection) {
    checkEveryChunk(everyCombination(GetParam().map), kStride);
}

TEST_P(cliEveryValue, aliasesAreTheCoresForASampleOfValues) {
    checkEveryChunk(aliasCombinations(GetParam().map), kStride * kAliasStride);
}

INSTANTIATE_TEST_SUITE_P(everyMap, cliEveryValue, testing::ValuesIn(kEveryMap),
                         [](const testing::TestParamInfo<NamedMap>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarvo::cli
