// The libFuzzer target of the agent's protocol, both ways: any payload is either refused
// with ProtocolError, or decodes to a message that encodes to a payload decoding to the same
// message (encoding it again gives the same bytes). The first byte says whether the rest is
// read as Quarrow reads the agent's answers or as the agent reads Quarrow's requests; a
// frame header is read from the first four bytes too. Anything else aborts, so that
// libFuzzer keeps the input; the sanitizers catch reads past the payload.

#include "agent/protocol/Protocol.h"
#include "agent/protocol/ProtocolError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_agent_protocol: %s\n", what);
    std::abort();
}

template <typename Message, typename Decode, typename Encode>
void roundTrip(std::string_view payload, Decode decode, Encode encode) {
    Message message;
    try {
        message = decode(payload);
    } catch (const agent::ProtocolError&) {
        return; // refused, as it should be when it breaks a rule
    }
    std::string encoded;
    try {
        encoded = encode(message);
    } catch (const agent::ProtocolError&) {
        fault("a message that was read cannot be written");
    }
    const Message again = decode(encoded);
    if (!(again == message)) {
        fault("encoding and decoding again gives another message");
    }
    if (encode(again) != encoded) {
        fault("the same message is written as other bytes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        if (payload.size() >= agent::kFrameHeaderSize) {
            try {
                const std::size_t length =
                    agent::payloadLength(payload.substr(0, agent::kFrameHeaderSize));
                if (length == 0 || length > agent::kMaxPayload) {
                    fault("a frame length out of bounds was accepted");
                }
            } catch (const agent::ProtocolError&) {
            }
        }
        if (data[0] % 2 == 0) {
            roundTrip<agent::Reply>(payload, agent::decodeReply, agent::encodeReply);
        } else {
            roundTrip<agent::Request>(payload, agent::decodeRequest, agent::encodeRequest);
        }
    } catch (const agent::ProtocolError&) {
        fault("a message written by the protocol is refused by it");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_agent_protocol: %s\n", e.what());
        fault("an exception other than ProtocolError");
    }
    return 0;
}
