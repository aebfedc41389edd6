/* The floor of bench/compare: what showing a screen costs in the same harness when a program does
 * nothing else. It sets the terminal raw, writes the first frame (a file of the bytes Vellmora
 * itself sent for it) in one write and waits for a key; given a second frame, it writes that one
 * after the key and waits for another; then it puts the terminal back. Vellmora can never be
 * slower than it by writing less, for it writes the same bytes. */

#include <fcntl.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

enum { kFrameMax = 1 << 16 };

static char frames[2][kFrameMax];

/* The bytes of the file at path, or -1 when it cannot be read whole. */
static ssize_t Load(const char* path, char* frame) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = read(fd, frame, kFrameMax);
    char more;
    const int whole = n >= 0 && n < kFrameMax && read(fd, &more, 1) == 0;
    close(fd);
    return whole ? n : -1;
}

static void AwaitKey(void) {
    char keys[64];
    while (read(STDIN_FILENO, keys, sizeof keys) < 0) {
    }
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fputs("usage: vellmora_floor FRAME [SECOND_FRAME]\n", stderr);
        return 2;
    }
    ssize_t sizes[2] = {0, 0};
    for (int i = 1; i < argc; ++i) {
        sizes[i - 1] = Load(argv[i], frames[i - 1]);
        if (sizes[i - 1] < 0) {
            fprintf(stderr, "vellmora_floor: %s: cannot be read whole\n", argv[i]);
            return 2;
        }
    }
    struct termios saved, raw;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return 2;
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    for (int i = 0; i < argc - 1; ++i) {
        if (write(STDOUT_FILENO, frames[i], (size_t)sizes[i]) != sizes[i]) break;
        AwaitKey();
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
