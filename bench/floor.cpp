// The floor for kolv's batch cost: what the machine cannot avoid. It reads
// names from standard input, one a line, until an empty line; reads each
// flow file whole and writes as many bytes to the ranked name (the name up to
// its first ".", then ".KLV"). No parsing, no ranking, no formatting.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

char names[1 << 16];
char bytes[1 << 16];

bool next_name(char* name, std::size_t capacity, std::size_t& have, std::size_t& used) {
    std::size_t length = 0;
    for (;;) {
        if (used == have) {
            const ssize_t got = read(0, names, sizeof names);
            if (got <= 0) return false;
            have = static_cast<std::size_t>(got);
            used = 0;
        }
        const char c = names[used++];
        if (c == '\n') break;
        if (length + 1 < capacity) name[length++] = c;
    }
    name[length] = '\0';
    return length > 0;
}

void copy_as_ranked(const char* name) {
    char ranked[64];
    std::size_t stem = std::strcspn(name, ".");
    if (stem > 50) stem = 50;
    std::memcpy(ranked, name, stem);
    std::memcpy(ranked + stem, ".KLV", 5);
    const int in = open(name, O_RDONLY);
    const int out = open(ranked, O_WRONLY | O_CREAT | O_TRUNC, 0664);
    if (in < 0 || out < 0) _exit(1);
    for (;;) {
        const ssize_t got = read(in, bytes, sizeof bytes);
        if (got <= 0) break;
        if (write(out, bytes, static_cast<std::size_t>(got)) != got) _exit(1);
    }
    close(in);
    close(out);
}

}  // namespace

int main() {
    char name[256];
    std::size_t have = 0;
    std::size_t used = 0;
    while (next_name(name, sizeof name, have, used)) copy_as_ranked(name);
    return 0;
}
