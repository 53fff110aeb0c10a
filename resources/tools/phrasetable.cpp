// Build tool: turns the phrase table source (UTF-8, one row per line, 16
// TAB-separated fields) into the table the programs embed: UTF-16LE with the
// byte-order mark, every row ended by CR LF. Refuses a table with a row of
// another field count, an empty cell, a key that is not an upper-case "LNG"
// word, or a key that occurs twice.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Decodes UTF-8 by its lead byte into one- to four-byte sequences and appends each code point as
// little-endian UTF-16 units. It returns false on a bad lead byte, a truncated sequence or a byte
// that is not a continuation byte; out may then hold partial output, but the caller stops.
bool appendUtf16(const std::string& text, std::string& out)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        int extra = 0;
        if (b < 0x80) { cp = b; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
        else return false;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size()) return false;
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // For "é" (C3 A9): 0x03 << 6 | 0x29 = 0xE9, written as the bytes E9 00.
            cp = (cp << 6) | (c & 0x3F);
        }
        i += 1 + extra;
        auto put = [&out](uint32_t unit) {
            out.push_back(static_cast<char>(unit & 0xFF));
            out.push_back(static_cast<char>((unit >> 8) & 0xFF));
        };
        // Code points above the BMP become a surrogate pair: U+1F600 - 0x10000 = 0xF600, giving
        // 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return true;
}

// "LNGOK" passes. "LNG" is too short, and "LNGok" fails on the lower-case letters.
bool validKey(const std::string& key)
{
    if (key.size() < 4 || key.compare(0, 3, "LNG") != 0) return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: phrasetable <source.tsv> <table.txt>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "phrasetable: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The output starts with the two bytes of the UTF-16LE byte-order mark.
    std::string out("\xFF\xFE", 2);
    std::set<std::string> keys;
    std::istringstream lines(source);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        // A trailing CR is dropped so CR LF sources work. Blank lines are skipped, but lineNo
        // still counts them, so messages give true source line numbers.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> fields;
        size_t start = 0;
        // Splits on every TAB: n tabs give n + 1 fields, so a trailing TAB adds an empty last
        // field, which the empty-cell check refuses.
        for (;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        auto fail = [&](const std::string& why) {
            std::cerr << argv[1] << ":" << lineNo << ": " << why << "\n";
            return 1;
        };
        if (fields.size() != 16) return fail("a row needs 16 fields, found " + std::to_string(fields.size()));
        if (!validKey(fields[0])) return fail("bad key '" + fields[0] + "'");
        if (!keys.insert(fields[0]).second) return fail("key occurs twice: " + fields[0]);
        // Column 0 is checked by validKey; every other column must be non-empty.
        for (size_t f = 1; f < fields.size(); ++f)
            if (fields[f].empty()) return fail("empty cell in column " + std::to_string(f));
        // The whole line, TABs included, is re-encoded, so the table keeps the source's field
        // layout.
        if (!appendUtf16(line, out)) return fail("not UTF-8");
        out.append("\r\0\n\0", 4);
    }
    // The output is opened only after every row has passed, so a refused source leaves any
    // existing output file unchanged.
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file) {
        std::cerr << "phrasetable: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
