#include "platform/Text.h"

#include <QString>

namespace vx {

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string lowerCase(std::string_view text) {
    if (isAscii(text)) {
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
