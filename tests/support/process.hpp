#pragma once
// Runs a program in a folder and collects its exit status and both streams.

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ovtest {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// Starts a program in `cwd` with its standard output and error on pipes
// (or /dev/null when the fd pointer is null) and its input from /dev/null;
// every other descriptor but `keepFd` is closed in the child. The program is
// looked up on PATH when it has no slash. Returns its pid, -1 on failure.
inline pid_t spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& cwd, const std::vector<std::string>& env, int* outFd,
                   int* errFd, int keepFd = -1) {
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if (outFd && ::pipe(outPipe) != 0) return -1;
    if (errFd && ::pipe(errPipe) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        // A test that is killed takes its game and its X server with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(outFd ? outPipe[1] : devnull, 1);
        ::dup2(errFd ? errPipe[1] : devnull, 2);
        if (devnull >= 0) ::dup2(devnull, 0);
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd) ::close(fd);
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        for (const std::string& kv : env) ::putenv(const_cast<char*>(kv.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (outFd) {
        ::close(outPipe[1]);
        *outFd = outPipe[0];
    }
    if (errFd) {
        ::close(errPipe[1]);
        *errFd = errPipe[0];
    }
    return pid;
}

// Reads both pipes until each is closed, appending to out and err.
inline void drainPipes(int outFd, int errFd, const std::function<void(int, const char*, std::size_t)>& sink) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                sink(i, buf, static_cast<std::size_t>(n));
            }
        }
    }
}

inline ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& cwd, const std::vector<std::string>& env = {}) {
    int outFd = -1, errFd = -1;
    pid_t pid = spawn(program, args, cwd, env, &outFd, &errFd);
    if (pid < 0) return {};
    ProcessResult r;
    drainPipes(outFd, errFd, [&](int stream, const char* data, std::size_t n) { (stream == 0 ? r.out : r.err).append(data, n); });
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

// The built orvandel executable.
inline std::string orvandelPath() {
    const char* bin = std::getenv("OV_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/source/app/orvandel";
}

}  // namespace ovtest
