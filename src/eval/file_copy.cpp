/*
 * Moves bytes through raw descriptors, carrying on after an interrupted call or a partial
 * transfer, so that callers see only completion, an early end or a real failure.
 */
#include "file_copy.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

int copyToEnd(int from, int to) {
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        // write may take fewer bytes than it is given, so each turn goes on from done; an
        // interrupted write adds 0 and the same bytes are tried again.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, chunk + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR) {
                return errno;
            }
            done += put > 0 ? put : 0;
        }
    }
}

bool readFully(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}
