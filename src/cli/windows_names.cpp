#include "windows_names.h"

namespace quorvel {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void put_code_point(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void put_unit_or_pair(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

// \\?\ and \\.\ (either slash): paths that already name the object itself.
bool is_device_path(std::u16string_view name) {
    return name.size() >= 4 && is_separator(name[0]) && is_separator(name[1]) && (name[2] == u'?' || name[2] == u'.') &&
           is_separator(name[3]);
}

bool is_drive_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::string wtf8_from_utf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size() * 3);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (is_high_surrogate(c) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        put_code_point(out, c);
    }
    return out;
}

std::u16string utf16_from_wtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                           : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool whole = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) whole = false;
            c = (c << 6) | (next & 0x3F);
        }
        // The shortest form only, and nothing past U+10FFFF.
        char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        if (!whole || c < least || c > 0x10FFFF) {
            out += kReplacement;
            ++i;
            continue;
        }
        put_unit_or_pair(out, c);
        i += length;
    }
    return out;
}

std::u16string path_for_system(std::u16string_view name, std::u16string_view full_path) {
    if (is_device_path(name) || full_path.size() < kMaxPath) return std::u16string(name);
    if (full_path.size() >= 3 && is_drive_letter(full_path[0]) && full_path[1] == u':' && full_path[2] == u'\\') {
        return u"\\\\?\\" + std::u16string(full_path);
    }
    if (full_path.starts_with(u"\\\\") && !is_device_path(full_path)) {
        return u"\\\\?\\UNC\\" + std::u16string(full_path.substr(2));
    }
    return std::u16string(name);
}

}  // namespace quorvel
