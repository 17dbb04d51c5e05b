// A small JSON reader for documents that are valid: it calls a handler of
// nlohmann's SAX interface with the events nlohmann's parser would give
// (strings unescaped to UTF-8, whole numbers as unsigned or signed while they
// fit 64 bits, the same order), several times faster than nlohmann's parser.
// Once the handler has refused the document (`refused()`), the rest is only
// checked to be JSON, without events, in a loop that keeps its state in
// registers: a hostile file of megabytes costs little more than reading it.
// It tells no errors: on anything it does not read exactly as nlohmann does
// (a syntax error, a NUL byte, a byte order mark, a surrogate escape, a
// number beyond a double's range or below its least normal value, a
// container deeper than the handler's `deepestLevel`, which the handler
// refuses with its place) it stops and returns false, and the caller reads
// the text again with nlohmann, whose messages and places are the ones users see.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace cardata {

template <typename Handler>
class JsonReader {
public:
    JsonReader(std::string_view text, Handler& handler)
        : at_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

    // Reads the whole text as one document; false where nlohmann must read it.
    bool read() {
        if (!readValue()) return false;
        while (true) {
            if (handler_.refused()) return checkRest();
            at_ = skipWhitespace(at_, end_);
            if (depth_ == 0) return at_ == end_;
            if (at_ == end_) return false;
            const bool inArray = openArrays_[depth_ - 1];
            if (*at_ == ',') {
                ++at_;
                if ((!inArray && !readKey()) || !readValue()) return false;
            } else if (*at_ == (inArray ? ']' : '}')) {
                ++at_;
                --depth_;
                inArray ? handler_.end_array() : handler_.end_object();
            } else {
                return false;
            }
        }
    }

private:
    // nlohmann's size for a container it has not read yet.
    static constexpr std::size_t unknownSize = static_cast<std::size_t>(-1);

    // The pieces of the grammar, shared by reading and checking: each takes
    // the place to start at and gives the place after what it skipped, or
    // nullptr where nlohmann would not read the same.

    static const char* skipWhitespace(const char* at, const char* end) {
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) ++at;
        return at;
    }

    static const char* skipDigits(const char* at, const char* end) {
        while (at != end && *at >= '0' && *at <= '9') ++at;
        return at;
    }

    static bool plainByte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

    // Past the bytes a string holds as they stand, eight at a time while
    // none of the eight needs a look of its own.
    static const char* skipPlainBytes(const char* at, const char* end) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = 0x8080808080808080;
        // The high bit of some byte of `word` is set where one is below `limit` (at most 0x80).
        auto below = [](std::uint64_t word, unsigned limit) { return (word - ones * limit) & ~word & highs; };
        while (end - at >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t))) {
            std::uint64_t word = 0;
            std::memcpy(&word, at, sizeof word);
            const std::uint64_t special =
                below(word, 0x20) | (word & highs) | below(word ^ (ones * '"'), 1) | below(word ^ (ones * '\\'), 1);
            if (special != 0) break;
            at += sizeof word;
        }
        while (at != end && plainByte(static_cast<unsigned char>(*at))) ++at;
        return at;
    }

    // The code of the four hex digits of \uXXXX; outside the surrogates,
    // which come in pairs that nlohmann checks and joins: those are left to it.
    static bool unicodeEscape(const char* at, const char* end, unsigned& code) {
        if (end - at < 4 || std::from_chars(at, at + 4, code, 16).ptr != at + 4) return false;
        return code < 0xD800 || code > 0xDFFF;
    }

    // The length of the well-formed UTF-8 character of two to four bytes at
    // `at`, by the table that nlohmann checks too (no overlong forms, no
    // surrogates, nothing beyond U+10FFFF), or 0.
    static std::size_t utf8Length(const char* at, const char* end) {
        const auto lead = static_cast<unsigned char>(*at);
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        std::size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) secondLow = 0xA0;
            if (lead == 0xED) secondHigh = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) secondLow = 0x90;
            if (lead == 0xF4) secondHigh = 0x8F;
        } else {
            return 0;
        }
        if (static_cast<std::size_t>(end - at) < length) return 0;
        for (std::size_t i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(at[i]);
            if (c < (i == 1 ? secondLow : 0x80) || c > (i == 1 ? secondHigh : 0xBF)) return 0;
        }
        return length;
    }

    // A string from after its opening quote to after its closing one.
    static const char* skipString(const char* at, const char* end) {
        while (true) {
            at = skipPlainBytes(at, end);
            if (at == end) return nullptr;
            const auto c = static_cast<unsigned char>(*at);
            if (c == '"') return at + 1;
            if (c == '\\') {
                if (++at == end) return nullptr;
                unsigned code = 0;
                if (*at == 'u') {
                    if (!unicodeEscape(++at, end, code)) return nullptr;
                    at += 4;
                } else if (std::string_view("\"\\/bfnrt").find(*at) != std::string_view::npos) {
                    ++at;
                } else {
                    return nullptr;
                }
            } else if (c >= 0x80) {
                const std::size_t length = utf8Length(at, end);
                if (length == 0) return nullptr;
                at += length;
            } else {
                return nullptr;  // a control character
            }
        }
    }

    struct Number {
        // After the number, or nullptr.
        const char* end;
        // Neither fraction nor exponent.
        bool whole;
    };

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    static Number skipNumber(const char* at, const char* end) {
        if (*at == '-') ++at;
        if (at == end || *at < '0' || *at > '9') return {nullptr, false};
        at = *at == '0' ? at + 1 : skipDigits(at, end);
        bool whole = true;
        if (at != end && *at == '.') {
            const char* digits = at + 1;
            if ((at = skipDigits(digits, end)) == digits) return {nullptr, false};
            whole = false;
        }
        if (at != end && (*at == 'e' || *at == 'E')) {
            if (++at != end && (*at == '+' || *at == '-')) ++at;
            const char* digits = at;
            if ((at = skipDigits(digits, end)) == digits) return {nullptr, false};
            whole = false;
        }
        return {at, whole};
    }

    // A fraction, an exponent, or a whole number beyond 64 bits, as nlohmann
    // reads it. Beyond a double's range nlohmann tells an error, and below
    // its normal values std::from_chars differs from strtod: both are left to
    // nlohmann.
    static bool floatingNumber(const char* first, const char* last, double& value) {
        return std::from_chars(first, last, value).ec == std::errc{};
    }

    // Whether floatingNumber takes the number, converting it only where it
    // might not: one of n characters with an exponent e lies within
    // 10^±(n + |e|), so up to 300 in all it is plainly inside a double's
    // normal range (10^-307 to 10^308). A million short numbers would
    // otherwise take a conversion each.
    static constexpr std::ptrdiff_t plainlyInRange = 300;
    static bool fitsDouble(const char* first, const char* last) {
        const char* exponent = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
        std::ptrdiff_t magnitude = exponent - first;
        if (exponent != last) {
            const char* digits = exponent + 1 + (exponent[1] == '+' || exponent[1] == '-');
            unsigned value = 0;
            if (last - digits > 3 || std::from_chars(digits, last, value).ptr != last) magnitude = plainlyInRange + 1;
            magnitude += value;
        }
        double unused = 0;
        return magnitude <= plainlyInRange || floatingNumber(first, last, unused);
    }

    static const char* skipLiteral(const char* at, const char* end, std::string_view literal) {
        if (static_cast<std::size_t>(end - at) < literal.size() || std::string_view(at, literal.size()) != literal)
            return nullptr;
        return at + literal.size();
    }

    // Reading, with events.

    bool skipped(char c) {
        at_ = skipWhitespace(at_, end_);
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }

    // A scalar, an empty container, or the opening of a container up to its
    // first value: a loop rather than recursion, so that no depth can
    // exhaust the stack.
    bool readValue() {
        while (true) {
            at_ = skipWhitespace(at_, end_);
            if (at_ == end_) return false;
            const char c = *at_;
            if (c != '{' && c != '[') return readScalar();
            ++at_;
            const bool isArray = c == '[';
            isArray ? handler_.start_array(unknownSize) : handler_.start_object(unknownSize);
            if (depth_ == openArrays_.size()) return false;
            if (skipped(isArray ? ']' : '}')) {
                isArray ? handler_.end_array() : handler_.end_object();
                return true;
            }
            openArrays_[depth_++] = isArray;
            if (!isArray && !readKey()) return false;
        }
    }

    bool readKey() {
        if (!skipped('"') || !readString()) return false;
        handler_.key(token_);
        return skipped(':');
    }

    bool readScalar() {
        switch (*at_) {
        case '"':
            ++at_;
            if (!readString()) return false;
            handler_.string(token_);
            return true;
        case 't':
            return (at_ = skipLiteral(at_, end_, "true")) != nullptr && (handler_.boolean(true), true);
        case 'f':
            return (at_ = skipLiteral(at_, end_, "false")) != nullptr && (handler_.boolean(false), true);
        case 'n':
            return (at_ = skipLiteral(at_, end_, "null")) != nullptr && (handler_.null(), true);
        default:
            return readNumber();
        }
    }

    bool readNumber() {
        const char* first = at_;
        const auto [end, whole] = skipNumber(first, end_);
        if ((at_ = end) == nullptr) return false;
        if (whole && *first == '-') {
            std::int64_t value = 0;
            if (std::from_chars(first, at_, value).ec == std::errc{}) return handler_.number_integer(value), true;
        } else if (whole) {
            std::uint64_t value = 0;
            if (std::from_chars(first, at_, value).ec == std::errc{}) return handler_.number_unsigned(value), true;
        }
        double value = 0;
        if (!floatingNumber(first, at_, value)) return false;
        token_.assign(first, at_);
        handler_.number_float(value, token_);
        return true;
    }

    // The string after its opening quote, unescaped into token_, up to and
    // past its closing quote.
    bool readString() {
        const char* first = at_;
        if ((at_ = skipString(first, end_)) == nullptr) return false;
        const char* last = at_ - 1;
        token_.clear();
        while (true) {
            const auto* escape =
                static_cast<const char*>(std::memchr(first, '\\', static_cast<std::size_t>(last - first)));
            token_.append(first, escape == nullptr ? last : escape);
            if (escape == nullptr) return true;
            const char c = escape[1];
            first = escape + 2;
            if (c == 'u') {
                unsigned code = 0;
                unicodeEscape(first, last, code);
                first += 4;
                appendUtf8(code);
            } else {
                token_ += std::string_view("\"\\/\b\f\n\r\t")[std::string_view("\"\\/bfnrt").find(c)];
            }
        }
    }

    void appendUtf8(unsigned code) {
        if (code < 0x80) {
            token_ += static_cast<char>(code);
        } else if (code < 0x800) {
            token_ += static_cast<char>(0xC0 | (code >> 6));
            token_ += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            token_ += static_cast<char>(0xE0 | (code >> 12));
            token_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            token_ += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Checking the rest of the document, after the handler refused it: the
    // same grammar as reading, with the place, the depth and the open
    // containers in locals.
    bool checkRest() const {
        const char* at = at_;
        const char* const end = end_;
        std::size_t depth = depth_;
        std::array<bool, Handler::deepestLevel> openArrays = openArrays_;
        auto expect = [&](char c) {
            at = skipWhitespace(at, end);
            if (at == end || *at != c) return false;
            ++at;
            return true;
        };
        auto skipKey = [&] { return expect('"') && (at = skipString(at, end)) != nullptr && expect(':'); };
        // As readValue.
        auto skipValue = [&] {
            while (true) {
                at = skipWhitespace(at, end);
                if (at == end) return false;
                const char c = *at;
                if (c == '{' || c == '[') {
                    ++at;
                    const bool isArray = c == '[';
                    if (depth == openArrays.size()) return false;
                    if (expect(isArray ? ']' : '}')) return true;
                    openArrays[depth++] = isArray;
                    if (!isArray && !skipKey()) return false;
                    continue;
                }
                switch (c) {
                case '"':
                    return (at = skipString(at + 1, end)) != nullptr;
                case 't':
                    return (at = skipLiteral(at, end, "true")) != nullptr;
                case 'f':
                    return (at = skipLiteral(at, end, "false")) != nullptr;
                case 'n':
                    return (at = skipLiteral(at, end, "null")) != nullptr;
                default: {
                    const char* first = at;
                    const Number number = skipNumber(first, end);
                    if ((at = number.end) == nullptr) return false;
                    // A whole number of up to 300 digits lies far inside a double's range.
                    return (number.whole && at - first <= plainlyInRange) || fitsDouble(first, at);
                }
                }
            }
        };
        // As read.
        while (true) {
            at = skipWhitespace(at, end);
            if (depth == 0) return at == end;
            if (at == end) return false;
            const bool inArray = openArrays[depth - 1];
            if (*at == ',') {
                ++at;
                if ((!inArray && !skipKey()) || !skipValue()) return false;
            } else if (*at == (inArray ? ']' : '}')) {
                ++at;
                --depth;
            } else {
                return false;
            }
        }
    }

    const char* at_;
    const char* const end_;
    Handler& handler_;
    // For each container open around the value read now, whether it is an
    // array: no deeper than the handler reads, which refuses any deeper
    // container with its place as it hears it open.
    std::array<bool, Handler::deepestLevel> openArrays_{};
    std::size_t depth_ = 0;
    // The string or number read last, as the handler takes it.
    std::string token_;
};

}  // namespace cardata
