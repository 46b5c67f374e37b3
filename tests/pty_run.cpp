// Runs a program with its standard output a pseudo-terminal, and copies what
// the program writes there to this one's standard output; exits with the
// program's exit status, or 128 + the signal that ended it.
//
//   usage: pty_run [--gone] PROGRAM [ARGUMENT...]
//
// With --gone, the terminal's other side is closed before the program starts,
// as when a terminal window has been shut. The terminal is not made the
// program's controlling terminal, so its loss sends no SIGHUP.

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The status for a failure of this helper itself, as env(1) has it.
constexpr int helperFailed = 125;
constexpr int signalled = 128;

[[noreturn]] void die(const char* what)
{
    (void)std::fprintf(stderr, "pty_run: %s: %s\n", what, std::strerror(errno));
    std::exit(helperFailed);
}

struct Terminal {
    int master; // this side
    int slave;  // the program's side
};

Terminal openTerminal()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        die("open a pseudo-terminal");
    }
    const char* name = ptsname(master);
    if (name == nullptr) {
        die("name the pseudo-terminal");
    }
    const int slave = open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        die(name);
    }
    return {master, slave};
}

// Copies all that comes from the terminal to standard output, until the
// program's side is closed (Linux then reports EIO).
void copyOutput(int master)
{
    std::array<char, BUFSIZ> buffer{};
    for (;;) {
        const ssize_t got = read(master, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        if (write(STDOUT_FILENO, buffer.data(), static_cast<size_t>(got)) !=
            got) {
            die("write");
        }
    }
}

int waitFor(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            die("waitpid");
        }
    }
    return WIFSIGNALED(status) ? signalled + WTERMSIG(status)
                               : WEXITSTATUS(status);
}

} // namespace

int main(int argc, char** argv)
{
    const bool gone = argc > 1 && std::strcmp(argv[1], "--gone") == 0;
    char** program = argv + (gone ? 2 : 1);
    if (*program == nullptr) {
        (void)std::fputs("usage: pty_run [--gone] PROGRAM [ARGUMENT...]\n",
                         stderr);
        return helperFailed;
    }

    const Terminal terminal = openTerminal();
    if (gone) {
        close(terminal.master);
    }
    const pid_t child = fork();
    if (child < 0) {
        die("fork");
    }
    if (child == 0) {
        if (dup2(terminal.slave, STDOUT_FILENO) < 0) {
            die("dup2");
        }
        close(terminal.slave);
        if (!gone) {
            close(terminal.master);
        }
        execvp(program[0], program);
        die(program[0]);
    }
    close(terminal.slave);
    if (!gone) {
        copyOutput(terminal.master);
    }
    return waitFor(child);
}
