// The libFuzzer target of the X11 desktop's property decoders: any bytes a client can set
// under a property. The first byte chooses the decoder, the rest is the value. Every text
// comes out as valid UTF-8 with no NUL, a WM_CLASS class part lies inside the value and holds
// no NUL, and an icon is either refused or 32 x 32. Anything else aborts, so that libFuzzer
// keeps the input; the sanitizers catch reads past the value.

#include "win16/Codepage.h"
#include "win16/x11/PropertyDecoders.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_x11_properties: %s\n", what);
    std::abort();
}

void checkText(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = win16::utf8SequenceLength(text, i);
        if (length == 0) {
            fault("a decoded text is not valid UTF-8");
        }
        i += length;
    }
    if (text.find('\0') != std::string::npos) {
        fault("a decoded text holds a NUL");
    }
}

void dropWarnings(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler(dropWarnings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view value(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        checkText(win16::x11::compoundTextToUtf8(win16::x11::untilNul(value)));
        break;
    case 1:
        checkText(win16::x11::latin1ToUtf8(win16::x11::untilNul(value)));
        break;
    case 2:
        if (const auto part = win16::x11::wmClassPart(value)) {
            if (part->data() < value.data() ||
                part->data() + part->size() > value.data() + value.size()) {
                fault("a class part outside the value");
            }
            if (part->find('\0') != std::string_view::npos) {
                fault("a class part holds a NUL");
            }
            checkText(win16::x11::latin1ToUtf8(*part));
        }
        break;
    default: {
        // A CARDINAL array, as the server hands it: whole 32-bit values.
        std::vector<std::uint32_t> cardinals(value.size() / 4);
        if (!cardinals.empty()) {
            std::memcpy(cardinals.data(), value.data(), cardinals.size() * 4);
        }
        if (const auto image = win16::x11::netWmIconImage(std::span(cardinals))) {
            if (image->width != 32 || image->height != 32 || image->pixels.size() != 32 * 32) {
                fault("an icon that is not 32 x 32");
            }
        }
        break;
    }
    }
    return 0;
}
