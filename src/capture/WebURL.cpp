#include "capture/WebURL.h"

#include <cctype>

namespace quillark {
namespace {

bool isAlpha(unsigned char c) {
    return std::isalpha(c) != 0 && c < 0x80;
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isHex(unsigned char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters a URL may hold literally outside the authority's delimiters.
bool isUrlChar(unsigned char c) {
    if (isAlpha(c) || isDigit(c)) {
        return true;
    }
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':  // unreserved
        case ':':
        case '/':
        case '?':
        case '#':
        case '[':
        case ']':
        case '@':  // gen-delims
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':  // sub-delims
            return true;
        default:
            return false;
    }
}

// Keeps valid escapes and URL characters, percent-encodes every other byte.
std::string encode(std::string_view part) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        const bool escape = c == '%' && i + 2 < part.size() &&
                            isHex(static_cast<unsigned char>(part[i + 1])) &&
                            isHex(static_cast<unsigned char>(part[i + 2]));
        if (escape || (c != '%' && isUrlChar(c))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

bool allDigits(std::string_view text) {
    for (char c : text) {
        if (!isDigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Splits "host[:port]" and checks the port; nothing when it is malformed.
std::optional<std::string_view> hostOf(std::string_view hostPort) {
    if (!hostPort.empty() && hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        for (char c : hostPort.substr(1, close - 1)) {
            const auto u = static_cast<unsigned char>(c);
            if (!isHex(u) && c != ':' && c != '.') {
                return std::nullopt;
            }
        }
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || !allDigits(rest.substr(1)))) {
            return std::nullopt;
        }
        return hostPort.substr(0, close + 1);
    }
    if (hostPort.find_first_of("[]") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto colon = hostPort.find(':');
    if (colon == std::string_view::npos) {
        return hostPort;
    }
    if (!allDigits(hostPort.substr(colon + 1))) {
        return std::nullopt;
    }
    return hostPort.substr(0, colon);
}

}  // namespace

std::optional<WebURL> WebURL::parse(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !isAlpha(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    for (char c : text.substr(0, colon)) {
        const auto u = static_cast<unsigned char>(c);
        if (!isAlpha(u) && !isDigit(u) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    const std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        return std::nullopt;
    }
    const std::string_view afterSlashes = rest.substr(2);
    const auto authorityEnd = afterSlashes.find_first_of("/?#");
    const std::string_view authority = afterSlashes.substr(0, authorityEnd);
    const std::string_view tail = authorityEnd == std::string_view::npos
                                      ? std::string_view{}
                                      : afterSlashes.substr(authorityEnd);
    const auto at = authority.rfind('@');
    const std::string_view hostPort =
        at == std::string_view::npos ? authority : authority.substr(at + 1);
    const auto host = hostOf(hostPort);
    if (!host) {
        return std::nullopt;
    }

    WebURL url;
    url.scheme_ = std::string(text.substr(0, colon));
    url.host_ = encode(*host);
    url.absolute_ = url.scheme_ + "://" + encode(authority) + encode(tail);
    return url;
}

}  // namespace quillark
