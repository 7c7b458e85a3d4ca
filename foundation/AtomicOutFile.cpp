#include "foundation/AtomicOutFile.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <iomanip>
#include <random>
#include <sstream>
#include <streambuf>
#include <utility>

namespace {

[[noreturn]] void throw_cannot_open(const std::string& name,
                                    AtomicOutFile::OpenRefusal refusal = nullptr)
{
    if (refusal) throw refusal(name);
    std::ostringstream os;
    os << "Can not open file \"" << name << "\"!";
    throw os.str();
}

[[noreturn]] void throw_cannot_write(const std::string& name, int error)
{
    std::ostringstream os;
    os << "Can not write file \"" << name << "\"";
    if (error != 0) os << " (" << ::strerror(error) << ")";
    os << "!";
    throw os.str();
}

// ------------------------------------------------ temporaries of the process

// The names of the temporary files alive, in a table of fixed size that the
// signal handler can read without allocating: an entry is filled before it
// is marked used, and marked free before it is reused.  The table is
// changed only with the cleanup signals held back (SignalHold).
constexpr int kMaxLive = 128;
constexpr std::size_t kNameMax = 4096;

struct LiveTemp {
    volatile std::sig_atomic_t used;
    char name[kNameMax];
};

LiveTemp g_live[kMaxLive];

// The signals that end the process by default and that an ordinary run may
// meet: an interrupt or quit from the terminal, a termination, a hang-up, a
// closed pipe on the standard output (a run piped into "head"), and a file
// larger than the process's limit.
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

// Holds the cleanup signals back for its lifetime, so that a signal never
// finds a temporary created but not yet listed, or renamed but still listed
// (the handler would then remove a file that is no longer the job's own).
class SignalHold {
public:
    SignalHold()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kCleanupSignals) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &_old);
    }
    ~SignalHold() { sigprocmask(SIG_SETMASK, &_old, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t _old;
};

// Lists a temporary; -1 when the table is full or the name too long.
int remember(const std::string& name)
{
    if (name.size() >= kNameMax) return -1;
    for (int i = 0; i < kMaxLive; ++i) {
        if (g_live[i].used) continue;
        std::copy(name.begin(), name.end(), g_live[i].name);
        g_live[i].name[name.size()] = '\0';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        g_live[i].used = 1;
        return i;
    }
    return -1;
}

void forget(int slot)
{
    if (slot >= 0) g_live[slot].used = 0;
}

extern "C" void remove_temporaries_and_end(int sig)
{
    for (LiveTemp& t : g_live)
        if (t.used) ::unlink(t.name);
    // Ends the process by the same signal, so its parent sees the
    // conventional status.
    struct sigaction dfl;
    ::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// The directory a target lies in.
std::string directory_of(const std::string& target)
{
    const std::string::size_type slash = target.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return target.substr(0, slash);
}

// A name beside target that no other process can foresee: the process id
// (which tells whose file it is) and 64 random bits, so that nobody can take
// the names a job will try beforehand; the exclusive creation skips a name
// that exists already.  Without a source of random numbers a running number
// mixed with the clock takes their place.  With short_form the name leaves
// out the target's file name (for a file name too long to take more).
std::string temp_candidate(const std::string& target, bool short_form)
{
    static std::atomic<unsigned long long> counter{0};
    unsigned long long bits = 0;
    try {
        std::random_device source;
        bits = (static_cast<unsigned long long>(source()) << 32) ^ source();
    } catch (const std::exception&) {
        bits = static_cast<unsigned long long>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) *
                   0x9E3779B97F4A7C15ull +
               counter++;
    }
    std::ostringstream name;
    name << (short_form ? directory_of(target) + "/" : target) << ".tmp"
         << static_cast<long>(::getpid()) << "." << std::hex
         << std::setw(16) << std::setfill('0') << bits;
    return name.str();
}

// Exclusive locks of the directories of a commit, taken in the order of
// their device and inode numbers (so two commits never wait for each other
// in a circle) and released when the object ends.  A directory that cannot
// be opened or locked (a file system without locks) is committed without.
class DirectoryLocks {
public:
    explicit DirectoryLocks(const std::vector<std::string>& targets)
    {
        for (const std::string& t : targets) {
            const int fd = ::open(directory_of(t).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st;
            if (::fstat(fd, &st) != 0) {
                ::close(fd);
                continue;
            }
            const Dir d{st.st_dev, st.st_ino, fd};
            const bool seen = std::any_of(_dirs.begin(), _dirs.end(), [&](const Dir& o) {
                return o.dev == d.dev && o.ino == d.ino;
            });
            if (seen)
                ::close(fd);
            else
                _dirs.push_back(d);
        }
        std::sort(_dirs.begin(), _dirs.end(), [](const Dir& a, const Dir& b) {
            return std::make_pair(a.dev, a.ino) < std::make_pair(b.dev, b.ino);
        });
        for (const Dir& d : _dirs)
            while (::flock(d.fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~DirectoryLocks()
    {
        for (const Dir& d : _dirs) ::close(d.fd);
    }
    DirectoryLocks(const DirectoryLocks&) = delete;
    DirectoryLocks& operator=(const DirectoryLocks&) = delete;

private:
    struct Dir {
        dev_t dev;
        ino_t ino;
        int fd;
    };
    std::vector<Dir> _dirs;
};

}  // namespace

// ------------------------------------------------------------- the buffer

// A stream buffer that writes to the file descriptor of the exclusively
// created temporary, in blocks, and remembers any failed write.
class AtomicOutFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : _fd(fd), _space(1 << 16) { reset(); }
    ~Buffer() override { abandon(); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Writes what is buffered and closes the file; false when any byte
    // could not be written or the close failed.
    bool close()
    {
        bool ok = drain();
        if (_fd >= 0 && ::close(_fd) != 0) ok = false;
        _fd = -1;
        return ok;
    }
    // Closes the file without writing what is buffered.
    void abandon()
    {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
        reset();
    }

protected:
    int_type overflow(int_type ch) override
    {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    void reset() { setp(_space.data(), _space.data() + _space.size()); }

    bool drain()
    {
        const char* p = pbase();
        std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        reset();
        if (_failed) return false;
        if (n > 0 && _fd < 0) _failed = true;
        while (!_failed && n > 0) {
            const ssize_t w = ::write(_fd, p, n);
            if (w < 0) {
                if (errno != EINTR) _failed = true;
                continue;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return !_failed;
    }

    int _fd;
    bool _failed = false;
    std::vector<char> _space;
};

// ------------------------------------------------------------- the object

AtomicOutFile::AtomicOutFile(const std::string& target) : AtomicOutFile(target, nullptr) {}

AtomicOutFile::AtomicOutFile(const std::string& target, OpenRefusal cannot_open) : _target(target)
{
    if (target.empty()) {
        if (cannot_open) throw cannot_open(target);
        throw "No output file name given! AtomicOutFile";
    }
    OutputNames::RefuseProtected(target, "output file");
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        // Only a regular file is replaced (never a directory, device or
        // pipe); opening it for appending changes nothing in it but fails
        // when it may not be written.
        if (!S_ISREG(st.st_mode)) throw_cannot_open(target, cannot_open);
        const int probe = ::open(target.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) throw_cannot_open(target, cannot_open);
        ::close(probe);
    }

    SignalHold hold;
    int fd = -1;
    bool short_form = false;
    for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
        _temp = temp_candidate(target, short_form);
        fd = ::open(_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno == EEXIST) continue;
        // A target whose file name leaves no room for the additions.
        if (errno != ENAMETOOLONG || short_form) break;
        short_form = true;
    }
    if (fd < 0) throw_cannot_open(target, cannot_open);
    _slot = remember(_temp);
    if (_slot < 0) {
        ::close(fd);
        ::unlink(_temp.c_str());
        throw "Too many output files open at once! AtomicOutFile";
    }
    _buf.reset(new Buffer(fd));
    _out.rdbuf(_buf.get());
}

AtomicOutFile::~AtomicOutFile()
{
    if (!_done) discard();
}

void AtomicOutFile::discard()
{
    SignalHold hold;
    if (_buf) _buf->abandon();
    ::unlink(_temp.c_str());
    forget(_slot);
    _slot = -1;
    _done = true;
}

bool AtomicOutFile::close_checked()
{
    _out.flush();
    const bool written = !_out.fail();
    const bool closed = _buf->close();
    return written && closed;
}

void AtomicOutFile::commit()
{
    CommitAll({this});
}

void CommitAll(const std::vector<AtomicOutFile*>& files)
{
    std::vector<AtomicOutFile*> open;
    for (AtomicOutFile* f : files)
        if (!f->_done && std::find(open.begin(), open.end(), f) == open.end()) open.push_back(f);
    std::vector<bool> written;
    for (AtomicOutFile* f : open) written.push_back(f->close_checked());
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (written[i]) continue;
        open[i]->discard();
        throw_cannot_write(open[i]->_target, 0);
    }

    std::vector<std::string> targets;
    for (AtomicOutFile* f : open) targets.push_back(f->_target);
    DirectoryLocks locks(targets);
    SignalHold hold;
    for (AtomicOutFile* f : open) {
        if (::rename(f->_temp.c_str(), f->_target.c_str()) != 0) {
            const int error = errno;
            f->discard();
            throw_cannot_write(f->_target, error);
        }
        forget(f->_slot);
        f->_slot = -1;
        f->_done = true;
    }
}

void InstallSignalCleanup()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa;
    ::memset(&sa, 0, sizeof sa);
    sa.sa_handler = remove_temporaries_and_end;
    sigemptyset(&sa.sa_mask);
    for (int s : kCleanupSignals) sigaddset(&sa.sa_mask, s);
    for (int s : kCleanupSignals) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &sa, nullptr);
    }
}
