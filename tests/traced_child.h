// Runs an operation in a forked child that is traced and hands each of its
// system calls to the tracer before carrying it out (a seccomp filter that
// returns SECCOMP_RET_TRACE: one stop per call, half of what PTRACE_SYSCALL's
// entry and exit stops would cost), and kills it with SIGKILL at the stop of
// a chosen file call, so that the calls before it have run and that one has
// not. A run to the end lists the file calls; the calls are the same on every
// run, so a kill point names the same moment each time. Renames, links and
// flushes are listed with what they name, so that a test can see the order in
// which names are given and made durable.
#pragma once

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A file call as the child was about to make it.
struct Call {
    std::uint64_t number;
    std::uint64_t count;  // the byte count of a data move, else 0
    // The path that a rename or link gives its file, or what the descriptor
    // that a flush is given names; else empty. Two runs differ here (an
    // unnamed file is named by its inode number), so calls are compared
    // without it.
    std::string subject;
    bool operator==(const Call& other) const { return number == other.number && count == other.count; }
};

inline bool isDataMove(std::uint64_t number) {
    return number == SYS_read || number == SYS_write || number == SYS_pread64 || number == SYS_pwrite64 ||
           number == SYS_copy_file_range || number == SYS_sendfile;
}

// The calls that work on files. Only these are counted: how often the memory
// allocator asks for memory depends on the heap that the child inherits,
// which differs from one fork to the next (under AddressSanitizer notably).
inline bool isFileCall(std::uint64_t number) {
    switch (number) {
    case SYS_openat:
    case SYS_close:
    case SYS_lseek:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_syncfs:
    case SYS_fchmod:
    case SYS_fchmodat:
    case SYS_fchown:
    case SYS_fchownat:
    case SYS_fsetxattr:
    case SYS_fremovexattr:
    case SYS_ftruncate:
    case SYS_fallocate:
    case SYS_flock:
    case SYS_fcntl:
    case SYS_linkat:
    case SYS_unlinkat:
    case SYS_renameat2:
#ifdef SYS_open
    case SYS_open:
    case SYS_creat:
    case SYS_link:
    case SYS_unlink:
    case SYS_rename:
#endif
#ifdef SYS_renameat
    case SYS_renameat:
#endif
        return true;
    default:
        return isDataMove(number);
    }
}

inline bool isNaming(std::uint64_t number) {
    switch (number) {
    case SYS_linkat:
    case SYS_renameat2:
#ifdef SYS_link
    case SYS_link:
    case SYS_rename:
#endif
#ifdef SYS_renameat
    case SYS_renameat:
#endif
        return true;
    default:
        return false;
    }
}

inline bool isFlush(std::uint64_t number) {
    return number == SYS_fsync || number == SYS_fdatasync || number == SYS_syncfs;
}

// What the child's descriptor `fd` names, or its working folder for AT_FDCWD.
inline std::string descriptorTarget(pid_t pid, int fd) {
    const std::string link = "/proc/" + std::to_string(pid) + (fd == AT_FDCWD ? "/cwd" : "/fd/" + std::to_string(fd));
    std::error_code error;
    return std::filesystem::read_symlink(link, error).string();
}

// The path at `address` in the child's memory, as the path `folder` is
// given with it stands for. Read up to the end of a page at a time, so that
// no read reaches into memory that the child has not mapped.
inline std::string pathInChild(pid_t pid, int folder, std::uint64_t address) {
    constexpr std::uint64_t page = 4096;
    const int memory = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    std::string path;
    char chunk[page];
    while (memory >= 0) {
        const ssize_t got = ::pread(memory, chunk, page - address % page, static_cast<off_t>(address));
        if (got <= 0) break;
        const std::string_view read(chunk, static_cast<std::size_t>(got));
        const std::size_t end = read.find('\0');
        path.append(read.substr(0, end));
        if (end != std::string_view::npos) break;
        address += static_cast<std::uint64_t>(got);
    }
    if (memory >= 0) ::close(memory);
    if (path.starts_with('/')) return path;
    return (std::filesystem::path(descriptorTarget(pid, folder)) / path).string();
}

// What the call names, as Call::subject has it.
inline std::string subjectOf(pid_t pid, const __ptrace_syscall_info& info) {
    const std::uint64_t nr = info.seccomp.nr;
    const auto* args = info.seccomp.args;
    if (isFlush(nr)) return descriptorTarget(pid, static_cast<int>(args[0]));
#ifdef SYS_link
    if (nr == SYS_link || nr == SYS_rename) return pathInChild(pid, AT_FDCWD, args[1]);
#endif
    if (isNaming(nr)) return pathInChild(pid, static_cast<int>(args[2]), args[3]);
    return "";
}

struct TracedRun {
    pid_t pid = -1;
    std::vector<Call> calls;  // the calls that ran, in order
    bool killed = false;      // by us, at the kill point
    bool completed = false;   // ran to its end without an exception
    std::string trouble;      // what went wrong with the child or its tracing
};

constexpr std::size_t Never = SIZE_MAX;
// Exit codes of a child that could not be traced.
constexpr int noTracing = 3, noFilter = 4;

// Waits until the child has ended; false when it cannot be waited for.
inline bool reapEnded(pid_t pid, int& status) {
    for (;;) {
        if (::waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) return true;
    }
}

// Runs `operation` in a traced child and kills it at the stop of file call
// number `killAt`, counted from the child's first after tracing began; or,
// given `whileStopped`, runs that while the child waits there (as a process
// stopped by Ctrl+Z or a slow disk does) and then lets the child go on.
inline TracedRun runTraced(const std::function<void()>& operation, std::size_t killAt,
                           const std::function<void()>& whileStopped = {}) {
    TracedRun run;
    run.pid = ::fork();
    if (run.pid < 0) {
        run.trouble = "fork failed";
        return run;
    }
    if (run.pid == 0) {
        // The stop lets the parent set its options before anything is counted;
        // _exit spares the child the test program's exit handlers.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(noTracing);
        ::raise(SIGSTOP);
        // From here on every call stops once, before it is carried out.
        sock_filter traceAll = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE);
        sock_fprog filter{1, &traceAll};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
            ::_exit(noFilter);
        try {
            operation();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    auto giveUp = [&](const std::string& why) {
        const int error = errno;
        ::kill(run.pid, SIGKILL);
        reapEnded(run.pid, status);
        run.trouble = why + ": " + std::strerror(error);
        return run;
    };
    while (::waitpid(run.pid, &status, 0) < 0)
        if (errno != EINTR) return giveUp("waitpid");
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) return giveUp("the child did not stop for tracing");
    // EXITKILL: the child must not outlive a test program that dies meanwhile.
    if (::ptrace(PTRACE_SETOPTIONS, run.pid, nullptr, PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL) != 0)
        return giveUp("PTRACE_SETOPTIONS");
    int pendingSignal = 0;
    for (;;) {
        if (::ptrace(PTRACE_CONT, run.pid, nullptr, pendingSignal) != 0) return giveUp("PTRACE_CONT");
        pendingSignal = 0;
        while (::waitpid(run.pid, &status, 0) < 0)
            if (errno != EINTR) return giveUp("waitpid");
        if (WIFEXITED(status)) {
            run.completed = WEXITSTATUS(status) == 0;
            switch (WEXITSTATUS(status)) {
            case 0:
                break;
            case noTracing:
                run.trouble = "PTRACE_TRACEME refused";
                break;
            case noFilter:
                run.trouble = "seccomp filter refused";
                break;
            default:
                run.trouble = "the child ended with status " + std::to_string(WEXITSTATUS(status));
            }
            return run;
        }
        if (WIFSIGNALED(status)) {
            run.trouble = "the child died of signal " + std::to_string(WTERMSIG(status));
            return run;
        }
        if (status >> 8 != (SIGTRAP | PTRACE_EVENT_SECCOMP << 8)) {
            pendingSignal = WSTOPSIG(status);  // not ours: deliver it
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, run.pid, sizeof info, &info) <= 0)
            return giveUp("PTRACE_GET_SYSCALL_INFO");
        if (info.op != PTRACE_SYSCALL_INFO_SECCOMP) return giveUp("not a system call stop");
        if (!isFileCall(info.seccomp.nr)) continue;
        if (run.calls.size() == killAt && whileStopped) {
            whileStopped();
        } else if (run.calls.size() == killAt) {
            // A call whose stop meets SIGKILL is never carried out.
            ::kill(run.pid, SIGKILL);
            if (!reapEnded(run.pid, status)) return giveUp("waitpid");
            run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (!run.killed) run.trouble = "the child was not killed at the kill point";
            return run;
        }
        const std::uint64_t nr = info.seccomp.nr;
        const std::uint64_t count = nr == SYS_copy_file_range ? info.seccomp.args[4]
                                    : nr == SYS_sendfile      ? info.seccomp.args[3]
                                    : isDataMove(nr)          ? info.seccomp.args[2]
                                                              : 0;
        run.calls.push_back({nr, count, subjectOf(run.pid, info)});
    }
}

}  // namespace testsupport
