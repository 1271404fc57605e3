#pragma once
// What every contract test starts from: a fresh device in slot 1 at the far
// end, and the backend's own calls on it, nothing else; what a test reads
// and writes.
#include "serial/backend/SerialBackend.h"
#include "tests/contract/FarEnd.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace contract {

using namespace serial::backend;

// What the device reads within limitMs, waiting as a reader does, until
// `count` bytes came or it went away.
inline std::string Collect(Device& device, std::size_t count, int limitMs)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (device.WaitReadable(50) == WaitResult::Gone)
            break;
        char chunk[1024];
        std::size_t n = 0;
        if (device.Read(chunk, sizeof chunk, &n))
            break;
        got.append(chunk, n);
    }
    return got;
}

inline std::string AllByteValues()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

class ContractTest : public ::testing::Test {
protected:
    // COM ports count from 1.
    static constexpr int kSlot = 1;

    void SetUp() override { name_ = far().Fresh(kSlot); }

    FarEnd& far() { return FarEnd::Get(); }
    const std::string& name() const { return name_; }

    std::unique_ptr<Device> Open()
    {
        Error error;
        auto device = OpenDevice(name_, &error);
        EXPECT_FALSE(error) << "open " << name_ << ": " << error.code;
        return device;
    }

private:
    std::string name_;
};

}  // namespace contract
