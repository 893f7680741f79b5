#include "platform/TextStreams.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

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

    ~Impl() { close(); }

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

} // namespace vx
