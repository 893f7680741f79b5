#include "platform/TextStreams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;

// The process's file-creation mask, read without changing it (umask() would, for a
// moment, for every thread).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

// Makes a rename inside `folder` durable; a folder that cannot be synced is no failure
// of the file itself.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

// ---- input -------------------------------------------------------------------------

struct TextInputStream::Impl {
    int fd = -1;
    std::string buffer;
    std::size_t pos = 0;
    bool ended = false;
    bool failed = false;

    ~Impl() { close(); }

    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        ended = true;
        buffer.clear();
        pos = 0;
    }

    // Makes at least one byte available unless the file is at its end.
    bool fill() {
        if (pos < buffer.size())
            return true;
        if (ended)
            return false;
        buffer.resize(kBufferSize);
        pos = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                buffer.resize(static_cast<std::size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failed = true;
            buffer.clear();
            ended = true;
            return false;
        }
    }
};

TextInputStream::TextInputStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TextInputStream::~TextInputStream() = default;

std::string TextInputStream::ReadLine() {
    bool cut = false;
    return ReadLine(std::string::npos, cut);
}

std::string TextInputStream::ReadLine(std::size_t maxBytes, bool& cut, const std::function<void()>& whileSkipping) {
    std::string line;
    cut = false;
    Impl& s = *impl_;
    while (s.fill()) {
        const char* begin = s.buffer.data() + s.pos;
        const char* end = s.buffer.data() + s.buffer.size();
        const char* p = begin;
        while (p != end && *p != '\n' && *p != '\r')
            ++p;
        const std::size_t n = static_cast<std::size_t>(p - begin);
        const std::size_t room = maxBytes - std::min(maxBytes, line.size());
        const bool dropped = n > room;
        if (dropped)
            cut = true;
        line.append(begin, std::min(n, room));
        s.pos += n;
        if (p == end) {
            if (dropped && whileSkipping)
                whileSkipping();
            continue;
        }
        const char stop = *p;
        ++s.pos;
        if (stop == '\r' && s.fill() && s.buffer[s.pos] == '\n')
            ++s.pos;
        return line;
    }
    return line;
}

bool TextInputStream::eof() const { return !impl_->fill(); }
void TextInputStream::Close() { impl_->close(); }
bool TextInputStream::error() const { return impl_->failed; }

// ---- output ------------------------------------------------------------------------

struct TextOutputStream::Impl {
    int fd = -1;
    std::string buffer;
    bool failed = false;
    // A replacing stream: the new file being written and the file it is to replace.
    std::string newPath, destination;
    // A second descriptor of the new file that keeps its lock from creation until it is
    // renamed or removed, so that no other replacement takes it for a killed one's.
    int lockFd = -1;

    ~Impl() { close(); }

    void unlock() {
        if (lockFd >= 0)
            ::close(lockFd);
        lockFd = -1;
    }

    // Drops a replacing stream's new file.
    void discard() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        buffer.clear();
        if (!newPath.empty())
            ::unlink(newPath.c_str());
        newPath.clear();
        unlock();
    }

    bool replace() {
        if (newPath.empty())
            return close();
        flush();
        if (!failed && ::fsync(fd) != 0)
            failed = true;
        if (::close(fd) != 0)
            failed = true;
        fd = -1;
        if (failed || ::rename(newPath.c_str(), destination.c_str()) != 0) {
            failed = true;
            discard();
            return false;
        }
        newPath.clear();
        unlock();
        syncFolder(destination.substr(0, destination.rfind('/') + 1));
        return true;
    }

    void flush() {
        std::size_t done = 0;
        while (fd >= 0 && !failed && done < buffer.size()) {
            const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                failed = true;
            else
                done += static_cast<std::size_t>(n);
        }
        buffer.clear();
    }

    void write(std::string_view text) {
        if (fd < 0 || failed)
            return;
        buffer.append(text);
        if (buffer.size() >= kBufferSize)
            flush();
    }

    bool close() {
        if (!newPath.empty()) {
            discard();
            return false;
        }
        if (fd >= 0) {
            flush();
            if (::close(fd) != 0)
                failed = true;
            fd = -1;
        }
        return !failed;
    }
};

TextOutputStream::TextOutputStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TextOutputStream::~TextOutputStream() = default;

void TextOutputStream::Write(std::string_view text) { impl_->write(text); }

void TextOutputStream::WriteLine(std::string_view text) {
    impl_->write(text);
    impl_->write("\n");
}

void TextOutputStream::Flush() { impl_->flush(); }
bool TextOutputStream::Close() { return impl_->close(); }
bool TextOutputStream::CloseReplacing() { return impl_->replace(); }
bool TextOutputStream::error() const { return impl_->failed; }

// ---- opening -----------------------------------------------------------------------

std::unique_ptr<TextInputStream> TextInputStream::open(const std::string& nativePath) {
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto impl = std::make_unique<TextInputStream::Impl>();
    impl->fd = fd;
    return std::unique_ptr<TextInputStream>(new TextInputStream(std::move(impl)));
}

std::unique_ptr<TextOutputStream> TextOutputStream::create(const std::string& nativePath) {
    const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    auto impl = std::make_unique<TextOutputStream::Impl>();
    impl->fd = fd;
    return std::unique_ptr<TextOutputStream>(new TextOutputStream(std::move(impl)));
}

namespace {

// Whether `name` is a new file that a replacement of a destination named `base` makes:
// ".~" + the first 200 bytes of `base` + "." + mkostemp's six letters or digits.
bool partialFileOf(std::string_view name, std::string_view base) {
    const std::string_view head = base.substr(0, 200);
    if (name.size() != 2 + head.size() + 7 || name.substr(0, 2) != ".~" || name.substr(2, head.size()) != head ||
        name[2 + head.size()] != '.')
        return false;
    return std::all_of(name.end() - 6, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Removes the new files that replacements of this destination left when they were killed
// (a power cut, a kill): those whose lock nobody holds. A live replacement, in this
// process or another, holds its file's lock from creation to rename, so it keeps its file.
void removeAbandonedPartials(const std::string& folder, std::string_view base) {
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (!partialFileOf(e->d_name, base))
            continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

} // namespace

std::unique_ptr<TextOutputStream> TextOutputStream::createReplacing(const std::string& nativePath) {
    std::string destination = nativePath;
    if (char* real = ::realpath(nativePath.c_str(), nullptr)) {
        destination = real;
        std::free(real);
    }
    struct stat st {};
    const bool exists = ::stat(destination.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return create(destination);
    const std::size_t slash = destination.rfind('/');
    removeAbandonedPartials(destination.substr(0, slash + 1), std::string_view(destination).substr(slash + 1));
    // Hidden, and short enough for any name: a name may already be at the length limit.
    const std::string pattern = destination.substr(0, slash + 1) + ".~" + destination.substr(slash + 1, 200) + ".XXXXXX";
    std::string newPath;
    int fd = -1, lockFd = -1;
    for (int attempt = 0; fd < 0 && attempt < 10; ++attempt) {
        newPath = pattern;
        fd = ::mkostemp(newPath.data(), O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        // A file system without these locks cannot tell live files from abandoned ones;
        // the file is written all the same.
        if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0)
            break;
        // Another export's clean-up may have taken the file between its creation and
        // the lock: then a new one.
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || ::lstat(newPath.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
            named.st_ino != held.st_ino) {
            ::close(lockFd);
            ::close(fd);
            lockFd = fd = -1;
        }
    }
    if (fd < 0)
        return nullptr;
    // The replacement keeps what the old file allowed; a new file gets what creating it
    // would have given. Both best effort: the text matters more.
    if (exists) {
        [[maybe_unused]] const int owned = ::fchown(fd, st.st_uid, st.st_gid);
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        ::fchmod(fd, 0666 & ~currentUmask());
    }
    auto impl = std::make_unique<TextOutputStream::Impl>();
    impl->fd = fd;
    impl->newPath = std::move(newPath);
    impl->destination = std::move(destination);
    impl->lockFd = lockFd;
    return std::unique_ptr<TextOutputStream>(new TextOutputStream(std::move(impl)));
}

} // namespace vx
