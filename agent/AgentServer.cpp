#include "AgentServer.h"

#include "WindowQueries.h"
#include "agent/protocol/Protocol.h"
#include "agent/protocol/ProtocolError.h"

#include <windows.h>

#include <string>
#include <type_traits>

namespace agent {

namespace {

enum class Read { Whole, End, Broken };

// Reads exactly `size` bytes; End when the input ends before the first byte.
Read readExactly(HANDLE input, std::string& bytes, std::size_t size) {
    bytes.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        DWORD got = 0;
        // A pipe may hand over fewer bytes than asked, so the loop goes on from done; one call
        // asks for at most 1,048,576 bytes, which fits a DWORD.
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 20));
        if (!ReadFile(input, bytes.data() + done, wanted, &got, nullptr) || got == 0) {
            // A closed pipe makes ReadFile fail, so a failure before the first byte counts as the
            // end too.
            return done == 0 ? Read::End : Read::Broken;
        }
        done += got;
    }
    return Read::Whole;
}

bool writeAll(HANDLE output, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(output, bytes.data() + done, wanted, &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

bool answer(HANDLE output, const Reply& reply) {
    return writeAll(output, framed(encodeReply(reply)));
}

Reply answerTo(const Request& request) {
    return std::visit(
        [](const auto& message) -> Reply {
            using Message = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<Message, Hello>) {
                return HelloReply{kProtocolVersion, systemName()};
            } else if constexpr (std::is_same_v<Message, WalkRequest>) {
                WalkReply reply = walkWindows(message.parent);
                reply.request = message.request;
                return reply;
            } else if constexpr (std::is_same_v<Message, FactsRequest>) {
                FactsReply reply;
                reply.request = message.request;
                reply.windows.reserve(message.windows.size());
                ProcessFiles files;
                for (const std::uint64_t window : message.windows) {
                    reply.windows.push_back(windowFacts(window, files));
                }
                return reply;
            } else {
                WindowReply reply = describeWindow(message.window);
                reply.request = message.request;
                return reply;
            }
        },
        request);
}

} // namespace

int serveRequests() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    bool greeted = false;
    std::string header;
    std::string payload;
    for (;;) {
        const Read start = readExactly(input, header, kFrameHeaderSize);
        if (start == Read::End) {
            return 0;
        }
        try {
            if (start == Read::Broken) {
                throw ProtocolError("the request ends inside its length");
            }
            // End is an error here as well, since the header has already promised a payload.
            if (readExactly(input, payload, payloadLength(header)) != Read::Whole) {
                throw ProtocolError("the request ends before its announced length");
            }
            const Request request = decodeRequest(payload);
            // A later Hello goes through the same version check and is answered again.
            if (const auto* hello = std::get_if<Hello>(&request)) {
                if (hello->version != kProtocolVersion) {
                    answer(output, ErrorReply{"this agent speaks protocol version " +
                                              std::to_string(kProtocolVersion) + ", not " +
                                              std::to_string(hello->version)});
                    return 1;
                }
                greeted = true;
            } else if (!greeted) {
                throw ProtocolError("the first request must be hello");
            }
            if (!answer(output, answerTo(request))) {
                return 1;
            }
        } catch (const ProtocolError& e) {
            answer(output, ErrorReply{e.what()});
            return 1;
        }
    }
}

} // namespace agent
