#include "core/system/NetworkAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int OWN_NAME_UNKNOWN = 5;
constexpr int LOOKUP_FAILED = 6;

bool parseDotted(const char* text, unsigned int* hostOrder) {
    struct in_addr addr;
    if (inet_pton(AF_INET, text, &addr) != 1) return false;
    *hostOrder = ntohl(addr.s_addr);
    return true;
}

// This host's own address, printing why when there is none.
bool ownAddress(unsigned int* hostOrder) {
    unsigned int addr = 0;
    int rc = ip_info_byhostname(nullptr, &addr, nullptr, nullptr);
    if (rc == OWN_NAME_UNKNOWN) {
        std::printf("Unable to determine my own hostname!");
        return false;
    }
    if (rc != 0) {
        std::printf("Unable to resolve my own hostname!");
        return false;
    }
    *hostOrder = ntohl(addr);
    return true;
}

}  // namespace

extern "C" {

int getHostName(char* buf, unsigned int size) {
    if (!buf || size == 0) return 0;
    if (gethostname(buf, size) != 0) return 0;
    // A name that filled the buffer may have been cut without a terminator.
    if (std::memchr(buf, '\0', size) == nullptr) return 0;
    return 1;
}

int getHostByName(const char* name, unsigned int* addr) {
    if (!name || !addr) return 0;
    // getaddrinfo keeps its result in the caller's list, so concurrent look-ups
    // never share a static buffer.
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return 0;
    int found = 0;
    for (struct addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            *addr = reinterpret_cast<struct sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
            found = 1;
            break;
        }
    }
    freeaddrinfo(result);
    return found;
}

int ip_info_byhostname(char* name, unsigned int* addr, unsigned int*, unsigned int*) {
    char own[64];
    if (!name) {
        if (!getHostName(own, sizeof own)) return OWN_NAME_UNKNOWN;
        name = own;
    }
    return getHostByName(name, addr) ? 0 : LOOKUP_FAILED;
}

int getNetworkAddress(char* address, unsigned int* out) {
    if (address && *address) {
        char part[1024];
        const char* semi = std::strchr(address, ';');
        const char* name = address;
        if (semi) {
            size_t n = static_cast<size_t>(semi - address);
            if (n > sizeof part - 1) n = sizeof part - 1;
            std::memcpy(part, address, n);
            part[n] = '\0';
            name = part;
        }
        if (*name) {
            unsigned int addr = 0;
            if (parseDotted(name, out)) return 0;
            if (!getHostByName(name, &addr)) {
                std::printf("unable to resolve network specification ('%s')\n", address);
                return -1;
            }
            *out = ntohl(addr);
            return 0;
        }
    }
    if (ownAddress(out)) return 0;
    std::printf("unable to resolve network specification ('%s')\n", address ? address : "");
    return -1;
}

int determineNetworkAddress(unsigned int* out) {
    if (ownAddress(out)) return 0;
    std::printf("unable to resolve network specification\n");
    return -1;
}

int getValidatedNetworkAddress(const char* text, int* out) {
    unsigned int addr = 0;
    if (!text || !parseDotted(text, &addr)) return -1;
    *out = static_cast<int>(addr);
    return 0;
}

}  // extern "C"
