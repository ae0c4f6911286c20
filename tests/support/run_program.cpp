/*
 * Runs a program in a child process with chosen arguments, standard input and environment
 * overrides. Its standard output and error are collected through pipes, read together until both
 * close, and its exit code is then recorded. The environment and argument arrays are built before
 * the fork, and the pipes are wired to descriptors 0, 1 and 2 in the child.
 */
#include "tests/support/run_program.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace {

// The test's environment with the given settings in place of its own of the
// same names, ready for execve.
std::vector<std::string> program_environment(const std::vector<std::string>& settings)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Each entry's name keeps its '=', so HOME does not match a setting for HOMEDIR. An entry
        // without '=' gets one appended.
        const std::string name = text.substr(0, text.find('=')) + '=';
        bool replaced = false;
        for (const std::string& setting : settings)
            replaced = replaced || setting.starts_with(name);
        // An entry whose name any setting repeats is dropped, so e.g. HOME=/x yields to a setting
        // HOME=/y appended below.
        if (!replaced)
            entries.push_back(text);
    }
    entries.insert(entries.end(), settings.begin(), settings.end());
    return entries;
}

}  // namespace

ProgramResult run_program(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                          const std::vector<std::string>& environment)
{
    // Made before the fork: the child only calls what is safe after one.
    std::vector<std::string> entries = program_environment(environment);
    std::vector<char*> envp;
    // envp points into entries, which live until run_program returns, past the execve.
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int in[2], out[2], err[2];
    // If any pipe cannot be made, the result is a default ProgramResult and nothing is run.
    if (pipe(in) || pipe(out) || pipe(err))
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // After dup2 only descriptors 0, 1 and 2 stay open, so the child holds no extra pipe ends.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        execve(path.c_str(), argv.data(), envp.data());
        // _exit skips the copied parent's exit handlers and buffers if execve fails; 127 marks
        // that case.
        _exit(127);
    }
    close(in[0]);
    // The parent closes the child's ends so each read sees end of file once the child closes its
    // own.
    close(out[1]);
    close(err[1]);
    // With SIGPIPE ignored, writing to a child that exited or closed its input fails instead of
    // killing the test.
    std::signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] ssize_t written = write(in[1], input.data(), input.size());
    // Closing the write end gives the child end of file on its standard input.
    close(in[1]);

    ProgramResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    // Polling both pipes drains them together, so the child never stalls on a full pipe while the
    // other is read.
    while (open_count > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal leaves exit_status as ProgramResult initialises it.
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    return result;
}
