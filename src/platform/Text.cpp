/*
 * Tests UTF-8 byte strings for pure ASCII and builds their lower-case and composed forms; both of
 * those take a byte-level path for ASCII and hand other text to QString.
 */
#include "platform/Text.h"

#include <QString>

#include <cstdint>
#include <cstring>

namespace vx {

bool isAscii(std::string_view text) {
    // Eight bytes at a time: any high bit set means a byte of 0x80 or more.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        // memcpy reads eight bytes without an alignment requirement; the byte order does not
        // matter because the same mask covers every byte.
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    // Checks the last zero to seven bytes one at a time.
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

std::string lowerCase(std::string_view text) {
    if (isAscii(text)) {
        // ASCII lower-casing is a byte-wise A–Z shift, so Qt is needed only for other text.
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    const QByteArray out =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toUtf8();
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

std::string composedForm(std::string_view text) {
    if (isAscii(text))
        return std::string(text);
    const QByteArray out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                               .normalized(QString::NormalizationForm_C)
                               .toUtf8();
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

} // namespace vx
