// Natively the far end runs on a thread of the test itself, its links in a
// temporary directory, its port names the links' paths.
#include "tests/contract/FarEnd.h"
#include "tests/contract/FarEndServer.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace contract {
namespace {

// Removed, once the server has taken its links away, when the test ends.
struct TemporaryDirectory {
    std::string path = Make();
    ~TemporaryDirectory() { ::rmdir(path.c_str()); }
    static std::string Make()
    {
        char pattern[] = "/tmp/zorvalt-farend-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("far end: no temporary directory");
        return pattern;
    }
};

struct LocalFarEnd {
    TemporaryDirectory directory;
    FarEndServer server{directory.path, directory.path + "/com"};
    std::thread serving{[this] { server.Run(); }};
    ~LocalFarEnd()
    {
        server.Stop();
        serving.join();
    }
};

}  // namespace

std::uint16_t StartLocalFarEnd()
{
    static LocalFarEnd farEnd;
    return farEnd.server.Port();
}

}  // namespace contract
