#pragma once
// The network ports this program holds. A second open of a server port that
// is already open here counts as busy, as for a local device; the claim
// lasts as long as its object.
#include <memory>
#include <string>

namespace serial::backend {

class NetworkClaim {
public:
    // Nothing when `key` (NetworkName::Key) is held already.
    static std::unique_ptr<NetworkClaim> Take(const std::string& key);
    ~NetworkClaim();
    NetworkClaim(const NetworkClaim&) = delete;
    NetworkClaim& operator=(const NetworkClaim&) = delete;

private:
    explicit NetworkClaim(std::string key) : key_(std::move(key)) {}
    std::string key_;
};

}  // namespace serial::backend
