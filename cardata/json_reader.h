// A small JSON reader for documents that are valid: it calls a handler of
// nlohmann's SAX interface with the events nlohmann's parser would give
// (strings unescaped to UTF-8, whole numbers as unsigned or signed while they
// fit 64 bits, the same order), several times faster than nlohmann's parser.
// It tells no errors: on anything it does not read exactly as nlohmann does
// (a syntax error, a NUL byte, a byte order mark, a surrogate escape, a
// number beyond a double's range or below its least normal value) it stops
// and returns false, and the caller reads the text again with nlohmann,
// whose messages and places are the ones users see.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cardata {

template <typename Handler>
class JsonReader {
public:
    JsonReader(std::string_view text, Handler& handler) : text_(text), handler_(handler) {}

    // Reads the whole text as one document; false where nlohmann must read it.
    bool read() {
        if (!readValue()) return false;
        while (true) {
            skipWhitespace();
            if (openArrays_.empty()) return at_ == text_.size();
            if (at_ == text_.size()) return false;
            const bool inArray = openArrays_.back();
            if (text_[at_] == ',') {
                ++at_;
                if ((!inArray && !readKey()) || !readValue()) return false;
            } else if (text_[at_] == (inArray ? ']' : '}')) {
                ++at_;
                openArrays_.pop_back();
                inArray ? handler_.end_array() : handler_.end_object();
            } else {
                return false;
            }
        }
    }

private:
    // nlohmann's size for a container it has not read yet.
    static constexpr std::size_t unknownSize = static_cast<std::size_t>(-1);

    void skipWhitespace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }

    bool skipped(char c) {
        skipWhitespace();
        if (at_ == text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    // A scalar, an empty container, or the opening of a container up to its
    // first value: a loop rather than recursion, so that no depth can
    // exhaust the stack.
    bool readValue() {
        while (true) {
            skipWhitespace();
            if (at_ == text_.size()) return false;
            const char c = text_[at_];
            if (c != '{' && c != '[') return readScalar();
            ++at_;
            const bool isArray = c == '[';
            isArray ? handler_.start_array(unknownSize) : handler_.start_object(unknownSize);
            if (skipped(isArray ? ']' : '}')) {
                isArray ? handler_.end_array() : handler_.end_object();
                return true;
            }
            openArrays_.push_back(isArray);
            if (!isArray && !readKey()) return false;
        }
    }

    bool readKey() {
        if (!skipped('"') || !readString()) return false;
        handler_.key(token_);
        return skipped(':');
    }

    bool readScalar() {
        switch (text_[at_]) {
        case '"':
            ++at_;
            if (!readString()) return false;
            handler_.string(token_);
            return true;
        case 't':
            return readLiteral("true") && (handler_.boolean(true), true);
        case 'f':
            return readLiteral("false") && (handler_.boolean(false), true);
        case 'n':
            return readLiteral("null") && (handler_.null(), true);
        default:
            return readNumber();
        }
    }

    bool readLiteral(std::string_view literal) {
        if (text_.substr(at_, literal.size()) != literal) return false;
        at_ += literal.size();
        return true;
    }

    std::size_t skipDigits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ - start;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, classified as nlohmann does.
    bool readNumber() {
        const std::size_t start = at_;
        const bool negative = text_[at_] == '-';
        if (negative) ++at_;
        if (at_ == text_.size() || text_[at_] < '0' || text_[at_] > '9') return false;
        if (text_[at_] == '0')
            ++at_;
        else
            skipDigits();
        bool whole = true;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (skipDigits() == 0) return false;
            whole = false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (skipDigits() == 0) return false;
            whole = false;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + at_;
        if (whole && negative) {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc{}) return handler_.number_integer(value), true;
        } else if (whole) {
            std::uint64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc{}) return handler_.number_unsigned(value), true;
        }
        // A fraction, an exponent, or a whole number beyond 64 bits, as
        // nlohmann reads it. Beyond a double's range nlohmann tells an
        // error, and below its normal values std::from_chars differs from
        // strtod: both are left to nlohmann.
        double value = 0;
        if (std::from_chars(first, last, value).ec != std::errc{}) return false;
        token_.assign(first, last);
        handler_.number_float(value, token_);
        return true;
    }

    // The string after its opening quote, unescaped into token_, up to and
    // past its closing quote.
    bool readString() {
        token_.clear();
        while (true) {
            const std::size_t runStart = at_;
            while (at_ < text_.size() && plainByte(static_cast<unsigned char>(text_[at_]))) ++at_;
            token_.append(text_.data() + runStart, at_ - runStart);
            if (at_ == text_.size()) return false;
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c == '\\') {
                if (!readEscape()) return false;
            } else if (c >= 0x80) {
                if (!readUtf8Character()) return false;
            } else {
                return false;  // a control character
            }
        }
    }

    static bool plainByte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

    bool readEscape() {
        if (++at_ == text_.size()) return false;
        const char c = text_[at_++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            token_ += c;
            return true;
        case 'b':
            token_ += '\b';
            return true;
        case 'f':
            token_ += '\f';
            return true;
        case 'n':
            token_ += '\n';
            return true;
        case 'r':
            token_ += '\r';
            return true;
        case 't':
            token_ += '\t';
            return true;
        case 'u':
            return readUnicodeEscape();
        default:
            return false;
        }
    }

    // \uXXXX outside the surrogates, which come in pairs that nlohmann
    // checks and joins: those are left to it.
    bool readUnicodeEscape() {
        if (text_.size() - at_ < 4) return false;
        unsigned code = 0;
        const char* digits = text_.data() + at_;
        if (std::from_chars(digits, digits + 4, code, 16).ptr != digits + 4) return false;
        at_ += 4;
        if (code >= 0xD800 && code <= 0xDFFF) return false;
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
        return true;
    }

    // One well-formed UTF-8 character of two to four bytes, by the table
    // that nlohmann checks too: no overlong forms, no surrogates, nothing
    // beyond U+10FFFF.
    bool readUtf8Character() {
        const auto lead = static_cast<unsigned char>(text_[at_]);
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
            return false;
        }
        if (text_.size() - at_ < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(text_[at_ + i]);
            if (c < (i == 1 ? secondLow : 0x80) || c > (i == 1 ? secondHigh : 0xBF)) return false;
        }
        token_.append(text_.data() + at_, length);
        at_ += length;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    Handler& handler_;
    // For each container open around the value read now, whether it is an array.
    std::vector<bool> openArrays_;
    // The string or number read last, as the handler takes it.
    std::string token_;
};

}  // namespace cardata
