// Any bytes as what a server sends, read whole and in chunks of every size
// the first byte picks: the reader must end in the same state either way,
// never give more data than it got, answer no more than the option budget
// allows, and read escaped data back unchanged.
#include "serial/backend/Rfc2217Codec.h"
#include "serial/backend/Rfc2217Encode.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

using namespace serial::rfc2217;

struct Run {
    Rfc2217Codec codec;
    Bytes data;
    Bytes answers;
};

void FeedInChunks(Run& run, std::span<const std::uint8_t> input, std::size_t chunk)
{
    while (!input.empty()) {
        const std::size_t n = std::min(chunk, input.size());
        run.codec.Feed(input.first(n), run.data, run.answers);
        input = input.subspan(n);
    }
}

bool SameState(const Rfc2217Codec& a, const Rfc2217Codec& b)
{
    for (int option = 0; option < 256; ++option)
        if (a.Local(std::uint8_t(option)) != b.Local(std::uint8_t(option)) ||
            a.Remote(std::uint8_t(option)) != b.Remote(std::uint8_t(option)))
            return false;
    return a.Settings() == b.Settings() && a.ModemState() == b.ModemState() && a.LineState() == b.LineState() &&
           a.Errors() == b.Errors() && a.SendingSuspended() == b.SendingSuspended();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool started = bytes[0] & 0x80;
    const std::size_t chunk = (bytes[0] & 0x0F) + 1;
    const std::span<const std::uint8_t> input(bytes + 1, size - 1);

    Run whole, split;
    if (started) {
        (void)whole.codec.Start();
        (void)split.codec.Start();
    }
    FeedInChunks(whole, input, input.size() + 1);
    FeedInChunks(split, input, chunk);
    fuzz::Require(whole.data == split.data, "chunk splits do not change the data");
    fuzz::Require(whole.answers == split.answers, "chunk splits do not change the answers");
    fuzz::Require(SameState(whole.codec, split.codec), "chunk splits do not change the state");
    fuzz::Require(whole.data.size() <= input.size(), "no more data than bytes read");
    fuzz::Require(whole.answers.size() <= input.size(), "at most one answer per command read");
    fuzz::Require(whole.answers.size() <= std::size_t(2 * 256 * 3 * Rfc2217Codec::kAnswersPerOption),
                  "answers stay within the option budget");

    Bytes escaped;
    AppendEscaped(escaped, input);
    Run plain;
    FeedInChunks(plain, escaped, chunk);
    fuzz::Require(plain.data == Bytes(input.begin(), input.end()), "escaped data read back unchanged");
    fuzz::Require(plain.answers.empty(), "escaped data asks for no answer");
    return 0;
}
