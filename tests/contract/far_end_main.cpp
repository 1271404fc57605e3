// The far end for the contract tests under Wine: zorvalt_far_end LINKDIR PREFIX
// prints its loopback port, then serves until its input closes.
#include "tests/contract/FarEndServer.h"

#include <cstdio>
#include <iostream>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LINKDIR NAMEPREFIX\n", argv[0]);
        return 2;
    }
    contract::FarEndServer server(argv[1], argv[2]);
    std::cout << server.Port() << std::endl;
    std::thread serving([&] { server.Run(); });
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    server.Stop();
    serving.join();
    return 0;
}
