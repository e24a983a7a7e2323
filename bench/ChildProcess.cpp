/*
 * Starts a program with posix_spawn and times it on the steady clock, either to its end with
 * standard output sent to a file, or to its first output line read through a pipe. Both ways build
 * null-terminated argument and environment arrays over strings they own, which must stay unchanged
 * until the spawn call returns. A child that started is reaped before its time is returned.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace bench {

namespace {

// The pointers aim into the strings themselves, so growing the vector afterwards could leave them
// dangling. The closing null marks the end for the spawn call.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

constexpr int kTimeoutMs = 60000;

// Everything up to the first newline, or to the end of the output; nothing when the child
// has written no line within the time-out.
std::string readLine(int fd) {
    std::string line;
    pollfd readable{fd, POLLIN, 0};
    char c = 0;
    // Polling before each one-byte read keeps a silent child from blocking the read for ever. At
    // the end of the output read returns 0, which ends the loop.
    while (::poll(&readable, 1, kTimeoutMs) == 1 && ::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

struct Environment {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

// This process's environment with `added` after it, so that an added entry wins.
void fillEnvironment(Environment& environment, const std::vector<std::string>& added) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.texts.emplace_back(*entry);
    }
    environment.texts.insert(environment.texts.end(), added.begin(), added.end());
    environment.pointers = pointersTo(environment.texts);
}

} // namespace

double runToEnd(const std::vector<std::string>& arguments, const std::string& outputFile,
                const std::vector<std::string>& environment, int expectedStatus) {
    std::vector<std::string> argumentTexts = arguments;
    std::vector<char*> argv = pointersTo(argumentTexts);
    Environment envp;
    fillEnvironment(envp, environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error(arguments[0] + " cannot be started: " + std::strerror(spawned));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal fails
    // here too. The message holds the raw wait status: on Linux, exit code 1 shows as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus) {
        throw std::runtime_error(arguments[0] + " ended with status " + std::to_string(status));
    }
    return seconds;
}

FirstLine runUntilFirstLine(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment) {
    std::vector<std::string> argumentTexts = arguments;
    std::vector<char*> argv = pointersTo(argumentTexts);
    Environment envp;
    fillEnvironment(envp, environment);

    int pipeEnds[2];
    // Close-on-exec keeps both original pipe ends out of the child; the copy made on its standard
    // output lacks the flag and stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe: " + std::string(std::strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.pointers.data());
    // The parent's write end must be closed before reading, or a child that exits silently would
    // never bring an end of output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error(arguments[0] + " cannot be started: " + std::strerror(spawned));
    }
    FirstLine result;
    result.text = readLine(pipeEnds[0]);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(pipeEnds[0]);
    // Comes before waitpid, which would otherwise wait on a hung child without limit. An exited
    // child keeps its pid until reaped, so the signal cannot reach another process. A blank first
    // line counts as no line.
    if (result.text.empty()) {
        ::kill(pid, SIGKILL); // hung, or gone already
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (result.text.empty()) {
        throw std::runtime_error(arguments[0] + " ended without a line (status " +
                                 std::to_string(status) + ")");
    }
    return result;
}

} // namespace bench
