/*
 * Keeps one process-wide set of held keys under a mutex: Take inserts a key, and destroying the
 * returned object erases it.
 */
#include "serial/backend/NetworkClaim.h"

#include <mutex>
#include <set>

namespace serial::backend {

namespace {

std::mutex claimsMutex;
std::set<std::string>& Claims()
{
    static std::set<std::string> claims;
    return claims;
}

}  // namespace

std::unique_ptr<NetworkClaim> NetworkClaim::Take(const std::string& key)
{
    std::lock_guard lock(claimsMutex);
    if (!Claims().insert(key).second)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<NetworkClaim>(new NetworkClaim(key));
}

NetworkClaim::~NetworkClaim()
{
    std::lock_guard lock(claimsMutex);
    Claims().erase(key_);
}

}  // namespace serial::backend
