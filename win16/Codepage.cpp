#include "win16/Codepage.h"

namespace win16 {

QString cp1252ToUnicode(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    auto* out = text.data();
    for (const char c : bytes) {
        *out++ = QChar(cp1252Character(static_cast<unsigned char>(c)));
    }
    return text;
}

std::optional<std::string> unicodeToCp1252(const QString& text) {
    // An unpaired surrogate has no place in the code page; toStdString() would make it "?".
    for (const QChar ch : text) {
        if (ch.isSurrogate()) {
            return std::nullopt;
        }
    }
    return utf8ToCp1252(text.toStdString());
}

QString toUnicode(std::string_view bytes, CodePage page) {
    if (page == CodePage::Utf8) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return cp1252ToUnicode(bytes);
}

// Only Windows-1252 can give an empty result.
std::optional<std::string> fromUnicode(const QString& text, CodePage page) {
    if (page == CodePage::Utf8) {
        return text.toStdString();
    }
    return unicodeToCp1252(text);
}

} // namespace win16
